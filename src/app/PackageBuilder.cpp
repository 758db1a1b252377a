#include "app/PackageBuilder.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace packagebuilder {

namespace {

QuiltraError fileError(const QString& message) { return QuiltraError(QStringLiteral("File"), 1, message); }

} // namespace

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
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        throw fileError(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw fileError(QStringLiteral("ファイルを読み込めませんでした: ") + source);
        if (out.write(chunk) != chunk.size())
            throw fileError(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
    }
    if (!out.commit())
        throw fileError(QStringLiteral("ファイルを書き込めませんでした: ") + destination);
}

QString build(const QString& libraryFolder, const QString& baseName, const PodProject& project,
              const Fill& fill)
{
    if (!AppPaths::isSafeComponent(baseName + QStringLiteral(".quiltra")))
        throw fileError(QStringLiteral("この名前ではプロジェクトを作成できません。"));
    const QByteArray json = firstProjectJson(project);

    QDir library(libraryFolder);
    const QString staging = library.filePath(QStringLiteral(".staging-") + AppPaths::newUuidString());
    if (!QDir().mkpath(staging))
        throw fileError(QStringLiteral("プロジェクトのフォルダを作成できませんでした。"));
    try {
        QSaveFile file(QDir(staging).filePath(QStringLiteral("project.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            throw fileError(QStringLiteral("project.json を書き込めませんでした。"));
        if (!QDir(staging).mkpath(QStringLiteral("Audio")))
            throw fileError(QStringLiteral("Audio フォルダを作成できませんでした。"));
        if (fill)
            fill(staging);

        const QByteArray from = QFile::encodeName(staging);
        for (qint64 n = 1;; ++n) {
            QString name = baseName;
            if (n > 1)
                name += QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
            name += QStringLiteral(".quiltra");
            const QString target = library.filePath(name);
            const QByteArray to = QFile::encodeName(target);
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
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
