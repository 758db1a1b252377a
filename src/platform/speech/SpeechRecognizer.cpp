#include "platform/speech/SpeechRecognizer.h"

#include "platform/SafeFile.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <pocketsphinx.h>
#include <sndfile.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{

const QString kDomain = QStringLiteral("SpeechRecognizer");
constexpr double kFrameSeconds = 0.01; // pocketsphinx frames at the default -frate 100
constexpr int kSampleRate = SpeechRecognizer::kSampleRate;

QString modelRoot()
{
    const QByteArray overridden = qgetenv("QUILTRA_SPEECH_MODEL_DIR");
    return overridden.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model")
                                : QString::fromLocal8Bit(overridden);
}

// Installed models, by locale: folder "<lang>" under the model root with the acoustic
// model "<lang>/<lang>", the language model "<lang>.lm.bin" and "cmudict-<lang>.dict".
struct ModelFiles {
    QString hmm, lm, dict;
};

bool modelInFolder(const QString& dir, const QString& lang, ModelFiles* out)
{
    ModelFiles files { dir + QLatin1Char('/') + lang,
        dir + QLatin1Char('/') + lang + QStringLiteral(".lm.bin"),
        dir + QStringLiteral("/cmudict-") + lang + QStringLiteral(".dict") };
    if (!QFileInfo(files.hmm).isDir() || !QFileInfo::exists(files.lm)
        || !QFileInfo::exists(files.dict))
        return false;
    if (out)
        *out = files;
    return true;
}

bool findModel(const QString& locale, ModelFiles* out)
{
    const QString lang = locale.toLower();
    return modelInFolder(modelRoot() + QLatin1Char('/') + lang, lang, out);
}

// A model folder names its language through its "<lang>.lm.bin".
bool findModelInFolder(const QString& folder, ModelFiles* out)
{
    const QStringList lms
        = QDir(folder).entryList({ QStringLiteral("*.lm.bin") }, QDir::Files, QDir::Name);
    for (const QString& lm : lms) {
        if (modelInFolder(folder, lm.chopped(7), out))
            return true;
    }
    return false;
}

QString canonicalLocale(const QString& folderName)
{
    const QStringList parts = folderName.split(QLatin1Char('-'));
    if (parts.size() == 2)
        return parts[0].toLower() + QLatin1Char('-') + parts[1].toUpper();
    return folderName.toLower();
}

// The languages a multilingual recogniser is asked for: every two-letter code Qt knows.
// Its model list names no languages, so none can be ruled out.
QStringList everyLanguage()
{
    static const QStringList codes = [] {
        QStringList out;
        const QList<QLocale> all = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : all) {
            const QString code = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
            if (code.size() == 2 && !out.contains(code))
                out.append(code);
        }
        return out;
    }();
    return codes;
}

bool isFillerToken(const QString& word)
{
    return word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('['))
        || word.startsWith(QLatin1Char('+'));
}

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};

std::once_flag g_logOnce;

} // namespace

// Utterances are found with a simple energy gate (pocketsphinx's own voice detection
// drops frames and then misreports word times), and each one is decoded whole.
struct SpeechRecognizer::Impl {
    static constexpr int kFrame = 160; // 10 ms
    static constexpr double kGateDb = -42.0; // RMS above this counts as voice
    static constexpr int kHangFrames = 30; // 0.3 s of quiet ends an utterance
    static constexpr int kPrerollFrames = 20; // keep 0.2 s before the first voiced frame
    static constexpr int kMinVoicedFrames = 8; // shorter bursts are clicks, not speech
    static constexpr qsizetype kMaxUtterance = 30 * kSampleRate;

    std::unique_ptr<ps_decoder_t, DecoderDeleter> ps;
    SegmentHandler onSegment;
    qint64 samplesFed = 0;
    std::vector<qint16> pending; // less than one frame
    std::vector<qint16> utterance; // preroll while quiet, the utterance while in speech
    qint64 utteranceStart = 0;
    bool inSpeech = false;
    int quietRun = 0;
    int voicedFrames = 0;

    static double frameDb(const qint16* f)
    {
        double sum = 0;
        for (int i = 0; i < kFrame; ++i)
            sum += double(f[i]) * f[i];
        const double rms = std::sqrt(sum / kFrame) / 32768.0;
        return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
    }

    void frame(const qint16* f)
    {
        const bool voiced = frameDb(f) > kGateDb;
        const qint64 frameStart = samplesFed;
        samplesFed += kFrame;
        if (!inSpeech) {
            utterance.insert(utterance.end(), f, f + kFrame);
            if (utterance.size() > size_t(kPrerollFrames * kFrame))
                utterance.erase(utterance.begin(), utterance.begin() + kFrame);
            if (voiced) {
                inSpeech = true;
                quietRun = 0;
                voicedFrames = 1;
                utteranceStart = frameStart + kFrame - qint64(utterance.size());
            }
            return;
        }
        utterance.insert(utterance.end(), f, f + kFrame);
        if (voiced) {
            quietRun = 0;
            ++voicedFrames;
        } else {
            ++quietRun;
        }
        if (quietRun >= kHangFrames || qsizetype(utterance.size()) >= kMaxUtterance)
            decodeUtterance();
    }

    void decodeUtterance()
    {
        const bool enough = voicedFrames >= kMinVoicedFrames;
        inSpeech = false;
        quietRun = 0;
        voicedFrames = 0;
        if (!enough) {
            utterance.clear();
            return;
        }
        if (ps_start_utt(ps.get()) < 0)
            throw QuiltraError(
                kDomain, EngineFailed, QStringLiteral("音声認識を開始できませんでした。"));
        ps_process_raw(ps.get(), utterance.data(), utterance.size(), FALSE, TRUE);
        ps_end_utt(ps.get());
        utterance.clear();

        Segment seg;
        const double offset = double(utteranceStart) / kSampleRate;
        for (ps_seg_t* s = ps_seg_iter(ps.get()); s; s = ps_seg_next(s)) {
            QString word = QString::fromUtf8(ps_seg_word(s));
            if (isFillerToken(word))
                continue;
            word.remove(QRegularExpression(QStringLiteral("\\(\\d+\\)$")));
            int sf = 0, ef = 0;
            ps_seg_frames(s, &sf, &ef);
            const Word w { word, offset + sf * kFrameSeconds, offset + (ef + 1) * kFrameSeconds };
            if (seg.words.isEmpty())
                seg.start = w.start;
            seg.end = std::max(seg.end, w.end);
            seg.words.append(w);
        }
        if (seg.words.isEmpty())
            return;
        QStringList texts;
        for (const Word& w : seg.words)
            texts.append(w.text);
        seg.text = texts.join(QLatin1Char(' '));
        if (onSegment)
            onSegment(seg);
    }
};

QStringList SpeechRecognizer::supportedLocales(bool withEndpoint)
{
    QStringList out;
    const QStringList entries = QDir(modelRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (findModel(name, nullptr))
            out.append(canonicalLocale(name));
    }
    if (withEndpoint)
        out.append(everyLanguage());
    return out;
}

QString SpeechRecognizer::matchLocale(const QString& languageOrLocale, bool withEndpoint)
{
    QString wanted = languageOrLocale;
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString lang = wanted.section(QLatin1Char('-'), 0, 0);
    const auto match = [&](const QStringList& locales) -> QString {
        for (const QString& l : locales) {
            if (l.compare(wanted, Qt::CaseInsensitive) == 0)
                return l;
        }
        for (const QString& l : locales) {
            if (l.section(QLatin1Char('-'), 0, 0).compare(lang, Qt::CaseInsensitive) == 0)
                return l;
        }
        return {};
    };
    // An installed model serves its language before the local recogniser does.
    const QString installed = match(supportedLocales());
    if (!installed.isEmpty() || !withEndpoint)
        return installed;
    return match(everyLanguage());
}

QString SpeechRecognizer::installedModelFolder(const QString& locale)
{
    if (!findModel(locale, nullptr))
        return {};
    return modelRoot() + QLatin1Char('/') + locale.toLower();
}

bool SpeechRecognizer::isModelFolder(const QString& folder)
{
    return findModelInFolder(folder, nullptr);
}

SpeechRecognizer::SpeechRecognizer(const QString& locale, SegmentHandler onSegment)
    : d(std::make_unique<Impl>())
{
    ModelFiles files;
    if (!findModel(locale, &files))
        throw QuiltraError(kDomain, UnsupportedLocale,
            QStringLiteral("この言語のオンデバイス文字起こしに対応していません。"));
    init(files.hmm, files.lm, files.dict, std::move(onSegment));
}

SpeechRecognizer::SpeechRecognizer(const ModelFolder& model, SegmentHandler onSegment)
    : d(std::make_unique<Impl>())
{
    ModelFiles files;
    if (!findModelInFolder(model.path, &files))
        throw QuiltraError(
            kDomain, MissingModel, QStringLiteral("音声認識モデルが見つかりません。"));
    init(files.hmm, files.lm, files.dict, std::move(onSegment));
}

void SpeechRecognizer::init(const QString& hmmPath, const QString& lmPath, const QString& dictPath,
    SegmentHandler onSegment)
{
    std::call_once(g_logOnce, [] { err_set_logfp(nullptr); });
    const ModelFiles files { hmmPath, lmPath, dictPath };
    const QByteArray hmm = QFile::encodeName(files.hmm), lm = QFile::encodeName(files.lm),
                     dict = QFile::encodeName(files.dict);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
        lm.constData(), "-dict", dict.constData(), "-samprate", "16000", "-remove_silence", "no",
        "-logfn", "/dev/null", nullptr);
    if (!config)
        throw QuiltraError(
            kDomain, EngineFailed, QStringLiteral("音声認識エンジンを初期化できませんでした。"));
    d->ps.reset(ps_init(config));
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!d->ps)
        throw QuiltraError(
            kDomain, EngineFailed, QStringLiteral("音声認識エンジンを初期化できませんでした。"));
    d->onSegment = std::move(onSegment);
}

SpeechRecognizer::~SpeechRecognizer() = default;

void SpeechRecognizer::feed(const qint16* samples, qsizetype count)
{
    qsizetype i = 0;
    if (!d->pending.empty()) {
        const qsizetype need
            = std::min<qsizetype>(Impl::kFrame - qsizetype(d->pending.size()), count);
        d->pending.insert(d->pending.end(), samples, samples + need);
        i = need;
        if (d->pending.size() < size_t(Impl::kFrame))
            return;
        d->frame(d->pending.data());
        d->pending.clear();
    }
    for (; i + Impl::kFrame <= count; i += Impl::kFrame)
        d->frame(samples + i);
    d->pending.assign(samples + i, samples + count);
}

void SpeechRecognizer::finish()
{
    if (d->inSpeech) {
        d->utterance.insert(d->utterance.end(), d->pending.begin(), d->pending.end());
        d->decodeUtterance();
    }
    d->samplesFed += qint64(d->pending.size());
    d->pending.clear();
    d->utterance.clear();
}

double SpeechRecognizer::position() const
{
    return double(d->samplesFed) / kSampleRate;
}

QList<SpeechRecognizer::Segment> SpeechRecognizer::recognizeFile(const QString& path,
    const QString& locale, const SegmentHandler& onSegment, const std::atomic_bool* cancel)
{
    SF_INFO info {};
    // Only a regular file, read through the descriptor that was checked.
    safefile::RegularFile source = safefile::RegularFile::open(path);
    SNDFILE* file
        = source.isOpen() ? sf_open_fd(source.release(), SFM_READ, &info, SF_TRUE) : nullptr;
    if (!file)
        throw QuiltraError(
            kDomain, CannotReadAudio, QStringLiteral("音声ファイルを読み込めませんでした。"));
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> guard(file, sf_close);
    if (info.samplerate != kSampleRate)
        throw QuiltraError(
            kDomain, CannotReadAudio, QStringLiteral("音声認識には 16 kHz の音声が必要です。"));

    QList<Segment> segments;
    SpeechRecognizer recognizer(locale, [&](const Segment& s) {
        segments.append(s);
        if (onSegment)
            onSegment(s);
    });
    const int channels = std::max(1, info.channels);
    constexpr sf_count_t kFrames = 16000;
    std::vector<float> interleaved(size_t(kFrames) * size_t(channels));
    std::vector<qint16> mono(kFrames);
    for (;;) {
        if (cancel && cancel->load())
            throw QuiltraError(kDomain, Cancelled, QStringLiteral("文字起こしを中止しました。"));
        const sf_count_t got = sf_readf_float(file, interleaved.data(), kFrames);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += interleaved[size_t(i * channels + c)];
            const float v = std::clamp(sum / float(channels), -1.0f, 1.0f);
            mono[size_t(i)] = qint16(std::lrint(v * 32767.0f));
        }
        recognizer.feed(mono.data(), got);
    }
    recognizer.finish();
    return segments;
}
