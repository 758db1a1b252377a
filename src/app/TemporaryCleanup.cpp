#include "app/TemporaryCleanup.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace tempcleanup {

namespace {

// The entry's own modification time (a link's, not its target's).
std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000
                                          + st.st_mtim.tv_nsec / 1000000);
}

bool isRealDirectory(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void removeFiles(const QString& folder, const QDateTime& cutoff)
{
    if (!isRealDirectory(folder))
        return;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const std::optional<QDateTime> date = modificationDate(path);
        if (date && *date >= cutoff)
            continue;
        if (isRealDirectory(path))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void cleanTemporaryFiles(double olderThanHours, const QDateTime& now)
{
    QString folder;
    try {
        folder = AppPaths::temporaryFolder();
    } catch (const QuiltraError&) {
        return; // an unsafe folder is left alone
    }
    const QDateTime cutoff = now.addMSecs(-qint64(olderThanHours * 3600.0 * 1000.0));
    removeFiles(folder, cutoff);
    removeFiles(QDir(folder).filePath(QStringLiteral("QuiltraRecordings")), cutoff);
}

} // namespace tempcleanup
