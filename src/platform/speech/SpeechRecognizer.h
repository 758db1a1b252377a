#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// On-device speech recognition over the installed acoustic models. One instance
// decodes one stream of 16 kHz mono audio and splits it into utterances at the
// pauses it hears; each finished utterance is a segment with timed words. An
// instance is used from one thread at a time (any thread).
class SpeechRecognizer final {
public:
    struct Word {
        QString text;
        double start = 0; // seconds from the start of the stream
        double end = 0;
    };
    struct Segment {
        double start = 0;
        double end = 0;
        QString text; // the words joined with spaces
        QList<Word> words;
    };
    using SegmentHandler = std::function<void(const Segment&)>;

    static constexpr int kSampleRate = 16000;
    enum Code { UnsupportedLocale = 1, EngineFailed = 2, CannotReadAudio = 3, Cancelled = 4,
                MissingModel = 5 };
    // A folder laid out like an installed model: the acoustic folder "<lang>/", the
    // language model "<lang>.lm.bin" and the dictionary "cmudict-<lang>.dict".
    struct ModelFolder {
        QString path;
    };

    // BCP 47 identifiers of the installed models ("en-US"); with a local recogniser
    // that answered (SpeechEndpoint), also every language by its two-letter code ("ja").
    static QStringList supportedLocales(bool withEndpoint = false);
    // The supported locale that serves a language or locale ("en", "en-US", "en_US"),
    // an installed model first; or empty.
    static QString matchLocale(const QString& languageOrLocale, bool withEndpoint = false);
    // The folder of the installed model of a locale ("en-us"), or empty.
    static QString installedModelFolder(const QString& locale);
    // True when the folder holds a complete model.
    static bool isModelFolder(const QString& folder);

    // Throws QuiltraError (domain "SpeechRecognizer") when the locale has no model or the
    // engine cannot start.
    SpeechRecognizer(const QString& locale, SegmentHandler onSegment);
    // Decodes with the model in a given folder; throws MissingModel when it is incomplete.
    SpeechRecognizer(const ModelFolder& model, SegmentHandler onSegment);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // Feeds 16-bit samples at 16 kHz; finished utterances reach the handler from here.
    void feed(const qint16* samples, qsizetype count);
    // Ends the stream: the last utterance, if any, reaches the handler.
    void finish();
    // Seconds of audio fed so far.
    double position() const;

    // Recognises a whole file (any format libsndfile reads, 16 kHz mono expected; other
    // rates are refused). Checks cancel between chunks and throws Cancelled when set.
    static QList<Segment> recognizeFile(const QString& path, const QString& locale,
                                        const SegmentHandler& onSegment = {},
                                        const std::atomic_bool* cancel = nullptr);

private:
    void init(const QString& hmmPath, const QString& lmPath, const QString& dictPath,
              SegmentHandler onSegment);

    struct Impl;
    std::unique_ptr<Impl> d;
};
