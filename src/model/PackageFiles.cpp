#include "model/PackageFiles.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace packagefiles
{

namespace
{

constexpr qint64 kChunkBytes = 1 << 20;
const QString kDomain = QStringLiteral("File");

QuiltraError readError(const QString& path)
{
    return QuiltraError(kDomain, 1,
        QStringLiteral("ファイル「%1」を読み込めませんでした。").arg(QFileInfo(path).fileName()));
}

QuiltraError writeError(const QString& path)
{
    return QuiltraError(kDomain, 2,
        QStringLiteral("ファイル「%1」を書き込めませんでした。").arg(QFileInfo(path).fileName()));
}

// Streams source into an open destination device.
void pump(QFile& in, QIODevice& out, const QString& destination)
{
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    for (;;) {
        const qint64 n = in.read(buffer.get(), kChunkBytes);
        if (n < 0)
            throw readError(in.fileName());
        if (n == 0)
            break;
        if (out.write(buffer.get(), n) != n)
            throw writeError(destination);
    }
}

void openSource(QFile& in)
{
    if (!QFileInfo(in.fileName()).isFile() || !in.open(QIODevice::ReadOnly))
        throw readError(in.fileName());
}

} // namespace

QString numberedName(const QString& name, int n)
{
    if (n <= 1)
        return name;
    // The extension is what follows the last dot, unless that dot starts the name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot + 1) : QString();
    return base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + ext;
}

QString uniqueName(const QString& name, const QSet<QString>& taken)
{
    for (int n = 1;; ++n) {
        const QString candidate = numberedName(name, n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString copyIntoFolder(const QString& source, const QString& folder, const QString& preferredName,
    const QSet<QString>& taken)
{
    if (!AppPaths::isSafeComponent(preferredName))
        throw QuiltraError(
            kDomain, 3, QStringLiteral("ファイル名「%1」は使用できません。").arg(preferredName));
    QFile in(source);
    openSource(in);
    makeFolder(folder);

    // Hidden while incomplete, so listings of the folder never show it.
    const QString partial = folder + QStringLiteral("/.import-") + AppPaths::newUuidString()
        + QStringLiteral(".part");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw writeError(folder + QLatin1Char('/') + preferredName);
    try {
        pump(in, out, folder + QLatin1Char('/') + preferredName);
        if (!out.flush())
            throw writeError(folder + QLatin1Char('/') + preferredName);
        out.close();
    } catch (...) {
        out.remove();
        throw;
    }

    // QFile::rename never replaces an existing file, so a name that appeared on
    // disk meanwhile just moves us on to the next number.
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = numberedName(preferredName, n);
        if (taken.contains(candidate) || QFileInfo::exists(folder + QLatin1Char('/') + candidate))
            continue;
        const QString target = folder + QLatin1Char('/') + candidate;
        if (QFile::rename(partial, target))
            return candidate;
        if (!QFileInfo::exists(target))
            break; // failed for another reason than the name being taken
    }
    QFile::remove(partial);
    throw writeError(folder + QLatin1Char('/') + preferredName);
}

void copyReplacing(const QString& source, const QString& destination)
{
    QFile in(source);
    openSource(in);
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        throw writeError(destination);
    pump(in, out, destination);
    if (!out.commit())
        throw writeError(destination);
}

void writeReplacing(const QByteArray& bytes, const QString& destination)
{
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw writeError(destination);
}

void makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw QuiltraError(kDomain, 4,
            QStringLiteral("フォルダ「%1」を作成できませんでした。")
                .arg(QFileInfo(folder).fileName()));
}

QStringList listFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo ia(a);
    const QFileInfo ib(b);
    if (!ia.exists() || !ib.exists())
        return false;
    return ia.canonicalFilePath() == ib.canonicalFilePath();
}

} // namespace packagefiles

void removeFilesWithPrefix(const QString& prefix, const QString& folder, const QString& keep)
{
    const QString start = prefix + QLatin1Char('.');
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        if (name.startsWith(start) && name != keep)
            QFile::remove(folder + QLatin1Char('/') + name);
    }
}

void removeFileQuietly(const QString& path)
{
    QFile::remove(path);
}
