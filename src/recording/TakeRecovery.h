#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

// Start-up rescue of takes a crash or a failed import left in the take folder:
// they move to the recovery folder, which no clean-up touches, before the
// temporary folder's clean-up runs. Never fails; runs on a worker.
namespace takerecovery
{

// Moves every regular file of the take folder to the recovery folder; returns
// the new paths.
QStringList moveLeftTakesToRecovery();
// The same between two given folders; a name already taken in `to` gets "-2",
// "-3"… before its extension.
QStringList moveFiles(const QString& from, const QString& to);
// Moves one file a take could not bring into its project to the recovery folder;
// its new path, or the old one when it could not move.
QString keepInRecovery(const QString& path);

// Whether the audio file reads from its start and near its end (a file that failed
// to close may open and still end in garbage). Reads the file: a worker's job.
bool audioDecodes(const QString& path);

// One take the rescue moved, as the start-up notice tells of it.
struct RescuedTake {
    QString name; // the take's file name before its first "."
    std::optional<QDateTime> startedAt; // read from a "rec-" name
    QStringList files; // its rescued files, by name
    // The file that holds its sound: the main file when it decodes, else the safety
    // backup; nothing when neither does.
    std::optional<QString> audio;
    bool backupStandsIn = false; // the main file did not decode, the backup did
    QStringList movies; // camera movies
};

// The moved files grouped by take, in name order; reads the audio files, so a
// worker's job.
QList<RescuedTake> describeRescued(const QStringList& paths);
// The name of the track a rescued take's sound becomes in a new project: what the
// take's own track would have been called, not the take file's name.
QString trackName(const RescuedTake& take);
// The notice shown once at start: each take with its time and files, and where they are.
QString rescueNotice(const QList<RescuedTake>& takes, const QString& folder);

} // namespace takerecovery
