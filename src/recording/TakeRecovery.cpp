#include "recording/TakeRecovery.h"

#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingScreenRules.h"
#include "recording/TakePlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>

namespace takerecovery
{

namespace
{

QString freeName(const QDir& folder, const QString& name)
{
    if (!QFileInfo::exists(folder.filePath(name)))
        return name;
    // "rec-A.safety.wav" keeps its whole double extension.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n) + extension;
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
}

bool isBackup(const QString& name)
{
    return name.endsWith(QLatin1String(".safety.wav"), Qt::CaseInsensitive);
}

bool isMovie(const QString& name)
{
    return name.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive);
}

// "rec-2026-12-17T03-04-05Z" (possibly with "-2" after it) gives its UTC time.
std::optional<QDateTime> timeOfTake(const QString& name)
{
    if (!name.startsWith(QLatin1String("rec-")))
        return std::nullopt;
    QString stamp = name.mid(4, 20);
    if (stamp.size() != 20)
        return std::nullopt;
    stamp[13] = QLatin1Char(':');
    stamp[16] = QLatin1Char(':');
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

} // namespace

bool audioDecodes(const QString& path)
{
    try {
        AudioFileReader reader(path);
        const qint64 frames = reader.frameCount();
        if (frames <= 0)
            return false;
        constexpr qint64 kProbeFrames = 4096;
        const qint64 probe = std::min(frames, kProbeFrames);
        AudioBuffer buffer(reader.channelCount(), probe, reader.sampleRate());
        if (reader.read(buffer, probe) <= 0)
            return false;
        reader.seek(frames - probe);
        return reader.read(buffer.channels(), probe) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

QList<RescuedTake> describeRescued(const QStringList& paths)
{
    QMap<QString, QStringList> byTake;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
        byTake[dot > 0 ? name.left(dot) : name].append(path);
    }
    QList<RescuedTake> takes;
    for (auto it = byTake.cbegin(); it != byTake.cend(); ++it) {
        RescuedTake take;
        take.name = it.key();
        take.startedAt = timeOfTake(take.name);
        QStringList files = it.value();
        files.sort();
        std::optional<QString> main;
        std::optional<QString> backup;
        for (const QString& path : std::as_const(files)) {
            const QString name = QFileInfo(path).fileName();
            take.files.append(name);
            if (isMovie(name))
                take.movies.append(path);
            else if (isBackup(name))
                backup = path;
            else if (!main)
                main = path;
        }
        if (main && audioDecodes(*main)) {
            take.audio = main;
        } else if (backup && audioDecodes(*backup)) {
            take.audio = backup;
            take.backupStandsIn = main.has_value();
        }
        takes.append(take);
    }
    return takes;
}

QString trackName(const RescuedTake& take)
{
    return recordingscreen::takeTrackName(
        PodProject {}, take.audio && isBackup(QFileInfo(*take.audio).fileName()));
}

QString rescueNotice(const QList<RescuedTake>& takes, const QString& folder)
{
    const QLocale japanese(QLocale::Japanese);
    QString text = QStringLiteral("前回は収録の途中でプログラムが終了しました。"
                                  "録れていた分を復元フォルダに保存しました。");
    for (const RescuedTake& take : takes) {
        text += QStringLiteral("\n\n「") + take.name + QStringLiteral("」");
        if (take.startedAt)
            text += QStringLiteral("(")
                + japanese.toString(take.startedAt->toLocalTime(), QStringLiteral("M月d日 H:mm"))
                + QStringLiteral(" 開始)");
        for (const QString& file : take.files) {
            text += QStringLiteral("\n・") + file;
            if (isBackup(file))
                text += QStringLiteral("(予備録音)");
            else if (isMovie(file))
                text += QStringLiteral("(カメラ映像)");
        }
        if (take.backupStandsIn)
            text += QStringLiteral("\n主音声は読み込めないため、予備録音(ステレオ)を使います。");
        else if (!take.audio && !take.files.isEmpty())
            text += QStringLiteral("\n読み込める音声はありません。");
    }
    text += QStringLiteral("\n\n保存先: ") + folder;
    return text;
}

QStringList moveFiles(const QString& from, const QString& to)
{
    QStringList moved;
    const QDir source(from);
    const QDir target(to);
    const QFileInfoList entries = source.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString destination = target.filePath(freeName(target, entry.fileName()));
        if (QFile::rename(entry.filePath(), destination))
            moved.append(destination);
    }
    return moved;
}

QString keepInRecovery(const QString& path)
{
    try {
        const QDir target(AppPaths::recoveryFolder());
        const QString destination = target.filePath(freeName(target, QFileInfo(path).fileName()));
        if (QFile::rename(path, destination))
            return destination;
    } catch (const QuiltraError&) {
        // An unsafe recovery folder: the file stays where it is.
    }
    return path;
}

QStringList moveLeftTakesToRecovery()
{
    try {
        const QString takes = TakePlan::takeFolder();
        if (!QFileInfo(takes).isDir())
            return {};
        return moveFiles(takes, AppPaths::recoveryFolder());
    } catch (const QuiltraError&) {
        return {}; // an unsafe folder is left alone
    }
}

} // namespace takerecovery
