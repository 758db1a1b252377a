#pragma once

#include "model/PackageContents.h"
#include "model/PodProject.h"
#include "platform/QuiltraError.h"

#include <QString>
#include <QStringList>

// Reading and writing a project package folder: "project.json" (compact, keys
// sorted) beside the "Audio", "Video" and "Design" folders. Stateless; callable
// from any thread.
namespace projectpackage
{

inline const QString kProjectFile = QStringLiteral("project.json");
inline const QString kAudioFolder = QStringLiteral("Audio");
inline const QString kVideoFolder = QStringLiteral("Video");
inline const QString kDesignFolder = QStringLiteral("Design");

struct Package {
    PodProject project;
    PackageContents contents;
};

// The error of a package that cannot be read as a project (domain "File", code
// 259), with the sentence users see.
QuiltraError corruptPackageError();

// Throws QuiltraError (domain "File", code 259) when the path is not a non-empty
// folder with a readable "project.json", and DecodingError when the project is
// not valid.
Package read(const QString& packagePath);

// The project as stored: one compact JSON object with sorted keys. Throws
// EncodingError for a number JSON cannot hold.
QByteArray encodeProject(const PodProject& project);

// Writes the package at packagePath: media first (files already there are not
// copied again; others replace their target atomically), "project.json" last.
// Files in the folder that the contents do not name are left alone. Entries that
// are no longer regular files of their package (links above all) are not copied:
// their "Folder/name" paths are returned so the caller can say so.
QStringList write(
    const PodProject& project, const PackageContents& contents, const QString& packagePath);

// The visible regular files directly inside folder, each mapped to its path; links
// are not part of a package.
PackageFolder folderFromDisk(const QString& folder);

} // namespace projectpackage
