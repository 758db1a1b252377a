#include "recording/TakeRecovery.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "recording/TakePlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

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
