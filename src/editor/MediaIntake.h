#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class ProjectViewModel;

// What comes into an editor window from outside: an audio file chosen in the file
// panel becomes a track; a movie a remote camera sends becomes a video track lined
// up with the recorded audio. Main thread; owned by the window's model.
class MediaIntake final : public QObject
{
    Q_OBJECT
public:
    explicit MediaIntake(ProjectViewModel& model);

    // The file panel's filter: WAV, MP3, MPEG-4 audio and AIFF.
    static QString audioFileFilter();
    // The panel's answer: its error, or the chosen files (the first is taken).
    void handleAudioImport(const QStringList& paths, const std::optional<QString>& panelError);

    // Seconds a clip started before the audio; 0 when it started later or the
    // audio's start is unknown.
    static double clipOffset(const std::optional<QDateTime>& audioStartedAt, double clipStart);
    // "iPhone から取り込み中… 42%" (truncated) and the waiting clips' button text.
    static QString transferText(double progress);
    static QString waitingText(int count);

    void fetchAllClips();
    void connectClipReceiver();
    void receiveCameraClip(const QString& moviePath, double startTime, const QString& name);

Q_SIGNALS:
    // An import ended, for the window and tests: added or not.
    void audioImportEnded(bool added);
    void clipImportEnded(const QString& name, bool added);

private:
    void importAudio(const QString& path);
    void failAudioImport(const QString& cause);

    ProjectViewModel& m_model;
};
