#include "model/PackageFiles.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QuiltraError linkError(const QString& path)
{
    return QuiltraError(kDomain, 5,
        QStringLiteral(
            "「%1」はリンクのため、プロジェクトの外を書き換えないよう使用を中止しました。")
            .arg(QFileInfo(path).fileName()));
}

// Streams source into a sink taking (data, size) and answering success.
template <typename Sink>
void pump(QFile& in, const QString& source, const QString& destination, Sink&& sink)
{
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    for (;;) {
        const qint64 n = in.read(buffer.get(), kChunkBytes);
        if (n < 0)
            throw readError(source);
        if (n == 0)
            break;
        if (!sink(buffer.get(), n))
            throw writeError(destination);
    }
}

// Only a regular file is copied: a FIFO or a device would block or never end.
safefile::RegularFile openSource(QFile& in, const QString& source, safefile::Links links)
{
    safefile::RegularFile file = safefile::RegularFile::open(source, links);
    if (!file.isOpen() || !in.open(file.descriptor(), QIODevice::ReadOnly))
        throw readError(source);
    return file;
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
    QFile in;
    const safefile::RegularFile held = openSource(in, source, safefile::Links::follow);
    makeFolder(folder);

    // Hidden while incomplete, so listings of the folder never show it.
    const QString partial = folder + QStringLiteral("/.import-") + AppPaths::newUuidString()
        + QStringLiteral(".part");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw writeError(folder + QLatin1Char('/') + preferredName);
    try {
        pump(in, source, folder + QLatin1Char('/') + preferredName,
            [&](const char* data, qint64 n) { return out.write(data, n) == n; });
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
        const QString target = folder + QLatin1Char('/') + candidate;
        // A link there, even a dangling one, takes the name: it is never written through.
        const auto present = [&] { return safefile::isLink(target) || QFileInfo::exists(target); };
        if (taken.contains(candidate) || present())
            continue;
        if (QFile::rename(partial, target))
            return candidate;
        if (!present())
            break; // failed for another reason than the name being taken
    }
    QFile::remove(partial);
    throw writeError(folder + QLatin1Char('/') + preferredName);
}

void copyReplacing(const QString& source, const QString& destination, safefile::Links sourceLinks)
{
    QFile in;
    const safefile::RegularFile held = openSource(in, source, sourceLinks);
    safefile::AtomicWriter out(destination);
    if (!out.isOpen())
        throw writeError(destination);
    pump(in, source, destination, [&](const char* data, qint64 n) { return out.write(data, n); });
    if (!out.commit())
        throw writeError(destination);
}

void writeReplacing(const QByteArray& bytes, const QString& destination)
{
    if (!safefile::writeReplacing(destination, bytes))
        throw writeError(destination);
}

void makeFolder(const QString& folder)
{
    // A package folder that is a link would carry every write out of the package.
    if (safefile::isLink(folder))
        throw linkError(folder);
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw QuiltraError(kDomain, 4,
            QStringLiteral("フォルダ「%1」を作成できませんでした。")
                .arg(QFileInfo(folder).fileName()));
}

QStringList listFiles(const QString& folder)
{
    if (safefile::isLink(folder))
        return {};
    return QDir(folder).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

std::optional<QByteArray> readPackageFile(const QString& path, qint64 maxBytes)
{
    if (safefile::isLink(QFileInfo(path).absolutePath()))
        return std::nullopt;
    return safefile::readAll(path, maxBytes, safefile::Links::refuse);
}

bool isPackageFile(const QString& path)
{
    return !safefile::isLink(QFileInfo(path).absolutePath())
        && safefile::isRegularFile(path, safefile::Links::refuse);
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
    // Never through a linked folder: that would delete outside the package.
    if (safefile::isLink(folder))
        return;
    const QString start = prefix + QLatin1Char('.');
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        if (name.startsWith(start) && name != keep)
            QFile::remove(folder + QLatin1Char('/') + name);
    }
}

void removeFileQuietly(const QString& path)
{
    if (safefile::isLink(QFileInfo(path).absolutePath()))
        return;
    QFile::remove(path);
}
