#include "model/ProjectPackage.h"

#include "model/PackageFiles.h"
#include "model/ProjectJson.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"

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

// A folder that is a link is not part of the package.
std::optional<PackageFolder> optionalFolder(const QString& path)
{
    if (safefile::isLink(path) || !QFileInfo(path).isDir())
        return std::nullopt;
    return folderFromDisk(path);
}

void writeFolder(
    const PackageFolder& folder, const QString& target, const QString& sub, QStringList& leftOut)
{
    packagefiles::makeFolder(target);
    for (auto it = folder.files.cbegin(); it != folder.files.cend(); ++it) {
        const auto destination = AppPaths::childPath(target, it.key());
        if (!destination)
            continue;
        // A file that vanished from under us cannot be saved; the rest still can. One
        // that became a link (or anything but a regular file) is left out, so a
        // save never copies what a link points to.
        if (!packagefiles::isPackageFile(it.value())) {
            if (safefile::isLink(it.value()) || QFileInfo::exists(it.value()))
                leftOut.append(sub + QLatin1Char('/') + it.key());
            continue;
        }
        if (packagefiles::sameFile(it.value(), *destination))
            continue;
        packagefiles::copyReplacing(it.value(), *destination, safefile::Links::refuse);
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

    // Only a regular file of bounded size: a FIFO would block, a link to a device
    // would never end.
    const std::optional<QByteArray> bytes
        = safefile::readAll(packagePath + QLatin1Char('/') + kProjectFile, safefile::kMaxJsonBytes,
            safefile::Links::refuse);
    if (!bytes)
        throw corrupt();

    Package package;
    package.project = projectjson::decode(*bytes);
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

QStringList write(
    const PodProject& project, const PackageContents& contents, const QString& packagePath)
{
    const QByteArray json = encodeProject(project);
    // The package folder itself may be reached through a link of the user's.
    if (!QFileInfo(packagePath).isDir())
        packagefiles::makeFolder(packagePath);
    QStringList leftOut;
    const auto folder
        = [&](const QString& sub) -> QString { return packagePath + QLatin1Char('/') + sub; };
    writeFolder(contents.audio, folder(kAudioFolder), kAudioFolder, leftOut);
    if (contents.video)
        writeFolder(*contents.video, folder(kVideoFolder), kVideoFolder, leftOut);
    if (contents.design)
        writeFolder(*contents.design, folder(kDesignFolder), kDesignFolder, leftOut);
    packagefiles::writeReplacing(json, folder(kProjectFile));
    return leftOut;
}

} // namespace projectpackage
