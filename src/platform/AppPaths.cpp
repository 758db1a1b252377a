#include "platform/AppPaths.h"

#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString kAppFolder = QStringLiteral("orvanta-studio");

QString ensureFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

QString AppPaths::libraryFolder()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                        + QStringLiteral("/Library"));
}

QString AppPaths::applicationDataFolder()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QLatin1Char('/') + kAppFolder);
}

QString AppPaths::groupContainer()
{
    return ensureFolder(applicationDataFolder() + QStringLiteral("/group"));
}

QString AppPaths::configFolder()
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QLatin1Char('/') + kAppFolder);
}

namespace
{

// A folder of mode 0700 owned by this user, made when missing.
QString privateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw QuiltraError(1, QStringLiteral("一時フォルダを作成できませんでした。"));

    // lstat: a symlink planted in our place must not be followed.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw QuiltraError(2, QStringLiteral("一時フォルダが安全ではないため使用できません。"));
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw QuiltraError(2, QStringLiteral("一時フォルダが安全ではないため使用できません。"));
    return path;
}

} // namespace

QString AppPaths::temporaryFolder()
{
    const QString parent
        = ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QLatin1Char('/') + kAppFolder);
    return privateFolder(parent + QStringLiteral("/tmp"));
}

QString AppPaths::recoveryFolder()
{
    return privateFolder(applicationDataFolder() + QStringLiteral("/Recovery"));
}

QString AppPaths::tempFile(const QString& prefix, const QString& extension)
{
    QString ext = extension;
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return temporaryFolder() + QLatin1Char('/') + prefix + newUuidString() + ext;
}

bool AppPaths::isSafeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString AppPaths::cutToBytes(QString text, qsizetype maxBytes)
{
    while (!text.isEmpty() && QFile::encodeName(text).size() > maxBytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

std::optional<QString> AppPaths::childPath(const QString& folder, const QString& name)
{
    if (!isSafeComponent(name))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

QString AppPaths::newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

qint64 AppPaths::freeBytes(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return 0;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
