#include "model/ProjectPackage.h"

#include "model/PackageFiles.h"
#include "model/ProjectJson.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace projectpackage
{

QuiltraError corruptPackageError()
{
    return QuiltraError(QStringLiteral("File"), 259,
        QStringLiteral("ファイルは正しいフォーマットではないため、開けませんでした。"));
}

namespace
{

QuiltraError corrupt()
{
    return corruptPackageError();
}

std::optional<PackageFolder> optionalFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return folderFromDisk(path);
}

void writeFolder(const PackageFolder& folder, const QString& target)
{
    packagefiles::makeFolder(target);
    for (auto it = folder.files.cbegin(); it != folder.files.cend(); ++it) {
        const auto destination = AppPaths::childPath(target, it.key());
        if (!destination || packagefiles::sameFile(it.value(), *destination))
            continue;
        // A file that vanished from under us cannot be saved; the rest still can.
        if (!QFileInfo(it.value()).isFile())
            continue;
        packagefiles::copyReplacing(it.value(), *destination);
    }
}

} // namespace

PackageFolder folderFromDisk(const QString& folder)
{
    PackageFolder out;
    for (const QString& name : packagefiles::listFiles(folder))
        out.files.insert(name, folder + QLatin1Char('/') + name);
    return out;
}

Package read(const QString& packagePath)
{
    const QFileInfo root(packagePath);
    if (!root.isDir()
        || QDir(packagePath)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               .isEmpty())
        throw corrupt();

    QFile file(packagePath + QLatin1Char('/') + kProjectFile);
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        throw corrupt();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw corrupt();

    Package package;
    package.project = projectjson::decode(bytes);
    package.contents.audio
        = optionalFolder(packagePath + QLatin1Char('/') + kAudioFolder).value_or(PackageFolder {});
    package.contents.video = optionalFolder(packagePath + QLatin1Char('/') + kVideoFolder);
    package.contents.design = optionalFolder(packagePath + QLatin1Char('/') + kDesignFolder);
    return package;
}

QByteArray encodeProject(const PodProject& project)
{
    return projectjson::encode(project);
}

void write(const PodProject& project, const PackageContents& contents, const QString& packagePath)
{
    const QByteArray json = encodeProject(project);
    packagefiles::makeFolder(packagePath);
    writeFolder(contents.audio, packagePath + QLatin1Char('/') + kAudioFolder);
    if (contents.video)
        writeFolder(*contents.video, packagePath + QLatin1Char('/') + kVideoFolder);
    if (contents.design)
        writeFolder(*contents.design, packagePath + QLatin1Char('/') + kDesignFolder);
    packagefiles::writeReplacing(json, packagePath + QLatin1Char('/') + kProjectFile);
}

} // namespace projectpackage
