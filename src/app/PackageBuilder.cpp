#include "app/PackageBuilder.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packagebuilder {

namespace {

const QString kStagingPrefix = QStringLiteral(".staging-");

QuiltraError fileError(const QString& message) { return QuiltraError(QStringLiteral("File"), 1, message); }

NoReplaceRename& renameOverride()
{
    static NoReplaceRename rename;
    return rename;
}

int renameNoReplace(const char* from, const char* to)
{
    if (const NoReplaceRename& rename = renameOverride())
        return rename(from, to);
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Takes the name by making the folder (which fails when anything is there), then
// moves the staged entries in, project.json last so a half-moved package never
// reads as a project. 0, or -1 with errno set.
int reserveAndMoveIn(const QString& staging, const QString& target)
{
    const QByteArray to = QFile::encodeName(target);
    if (::mkdir(to.constData(), 0777) != 0)
        return -1;
    const QDir from(staging);
    QStringList names = from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("project.json"));
    names.append(QStringLiteral("project.json"));
    for (const QString& name : std::as_const(names)) {
        const QByteArray a = QFile::encodeName(from.filePath(name));
        const QByteArray b = QFile::encodeName(QDir(target).filePath(name));
        if (::rename(a.constData(), b.constData()) != 0) {
            const int error = errno;
            // Back to staging, so the caller's clean-up takes everything.
            for (const QString& moved : std::as_const(names)) {
                if (moved == name)
                    break;
                ::rename(QFile::encodeName(QDir(target).filePath(moved)).constData(),
                         QFile::encodeName(from.filePath(moved)).constData());
            }
            ::rmdir(to.constData());
            errno = error;
            return -1;
        }
    }
    ::rmdir(QFile::encodeName(staging).constData());
    return 0;
}

// "<base><suffix>" within the file system's 255 bytes: a name taken from an imported
// file may already be that long, so its end gives way to the counter and extension.
QString fittingName(const QString& base, const QString& suffix)
{
    return AppPaths::cutToBytes(base, 255 - QFile::encodeName(suffix).size()) + suffix;
}

} // namespace

void setNoReplaceRenameForTesting(NoReplaceRename rename) { renameOverride() = std::move(rename); }

void removeStaleStaging(const QString& libraryFolder, const QDateTime& programStart)
{
    const QDir library(libraryFolder);
    const QStringList names = library.entryList({kStagingPrefix + QLatin1Char('*')},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QFileInfo info(library.filePath(name));
        if (!info.isSymLink() && info.lastModified() < programStart)
            QDir(info.filePath()).removeRecursively();
    }
}

QByteArray firstProjectJson(const PodProject& project)
{
    // QJsonObject keeps its keys sorted, so the text comes out with sorted keys.
    return QJsonDocument(project.toJson()).toJson(QJsonDocument::Indented);
}

void copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("ファイルを読み込めませんでした: ") + source);
    // Written in place: copies go into a staging folder or a temporary name, which
    // the caller publishes with one rename or removes. A failed copy is removed.
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw fileError(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
    auto fail = [&](const QString& message) {
        out.close();
        QFile::remove(destination);
        return fileError(message);
    };
    // The kernel copies (or shares blocks, where the file system can) without the
    // bytes passing through here; a file system that cannot takes the plain way.
    bool plain = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                throw fail(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
            plain = true;
            break;
        }
    }
    if (plain) {
        if (::lseek(in.handle(), 0, SEEK_SET) != 0 || ::lseek(out.handle(), 0, SEEK_SET) != 0
            || ::ftruncate(out.handle(), 0) != 0 || !in.seek(0) || !out.seek(0))
            throw fail(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
        QByteArray chunk;
        while (!in.atEnd()) {
            chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                throw fail(QStringLiteral("ファイルを読み込めませんでした: ") + source);
            if (out.write(chunk) != chunk.size())
                throw fail(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
        }
    }
    if (!out.flush())
        throw fail(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
    out.close();
}

QString build(const QString& libraryFolder, const QString& baseName, const PodProject& project,
              const Fill& fill)
{
    return buildDescribed(libraryFolder, baseName, [&](const QString& package) {
        if (fill)
            fill(package);
        return project;
    });
}

QString buildDescribed(const QString& libraryFolder, const QString& baseName, const Describe& describe)
{
    if (!AppPaths::isSafeComponent(baseName + QStringLiteral(".quiltra")))
        throw fileError(QStringLiteral("この名前ではプロジェクトを作成できません。"));

    QDir library(libraryFolder);
    const QString staging = library.filePath(kStagingPrefix + AppPaths::newUuidString());
    if (!QDir().mkpath(staging))
        throw fileError(QStringLiteral("プロジェクトのフォルダを作成できませんでした。"));
    try {
        if (!QDir(staging).mkpath(QStringLiteral("Audio")))
            throw fileError(QStringLiteral("Audio フォルダを作成できませんでした。"));
        const QByteArray json = firstProjectJson(describe(staging));
        QSaveFile file(QDir(staging).filePath(QStringLiteral("project.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            throw fileError(QStringLiteral("project.json を書き込めませんでした。"));

        const QByteArray from = QFile::encodeName(staging);
        bool noRename = false;
        for (qint64 n = 1;; ++n) {
            QString suffix = QStringLiteral(".quiltra");
            if (n > 1)
                suffix.prepend(QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
            const QString name = fittingName(baseName, suffix);
            const QString target = library.filePath(name);
            const QByteArray to = QFile::encodeName(target);
            if (!noRename && renameNoReplace(from.constData(), to.constData()) == 0)
                return target;
            if (!noRename && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
                noRename = true;
                --n; // the same name again, the other way
                continue;
            }
            if (noRename && reserveAndMoveIn(staging, target) == 0)
                return target;
            if (errno != EEXIST)
                throw fileError(QStringLiteral("プロジェクトを保存できませんでした。"));
        }
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
}

} // namespace packagebuilder
