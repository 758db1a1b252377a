#include "app/SharedInbox.h"

#include "app/PackageBuilder.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sharedinbox {

std::optional<QString> inboxFolderURL()
{
    const QString group = AppPaths::groupContainer();
    if (group.isEmpty() || !QFileInfo(group).isDir())
        return std::nullopt;
    const QString inbox = QDir(group).filePath(QStringLiteral("Inbox"));
    QDir().mkpath(inbox);
    return inbox;
}

QStringList inboxFileURLs()
{
    const auto folder = inboxFolderURL();
    return folder ? inboxFileURLs(*folder) : QStringList();
}

QStringList inboxFileURLs(const QString& folder)
{
    const QDir dir(folder);
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!name.startsWith(QLatin1Char('.')))
            out << dir.filePath(name);
    }
    return out;
}

QString importPickedVideo(const QString& received)
{
    QString extension = QFileInfo(received).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("mov");
    const QString destination = AppPaths::tempFile(QStringLiteral("photo-"), extension);
    QFile::remove(destination);
    packagebuilder::copyFile(received, destination);
    return destination;
}

} // namespace sharedinbox
