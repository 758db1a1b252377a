#pragma once

#include "model/PodProject.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Builds a new project package inside the library: a hidden staging folder is
// filled ("project.json", "Audio", whatever fill adds) and then renamed to
// "<base>.quiltra", "<base> (2).quiltra", … (a base too long for the file system
// cut at its end) with a rename that refuses to replace
// anything, so the name is taken atomically. Where the file system has no such
// rename (NFS, eCryptfs, many FUSE homes), the name is taken by making the folder
// and the staged contents are moved into it. On failure the staging folder is
// removed. Runs on any thread; throws QuiltraError.
namespace packagebuilder {

using Fill = std::function<void(const QString& packageFolder)>;

QString build(const QString& libraryFolder, const QString& baseName, const PodProject& project,
              const Fill& fill = {});
// The same for a project that depends on what was put in the package (an
// extracted sound's channel count): describe fills the folder and gives it.
using Describe = std::function<PodProject(const QString& packageFolder)>;
QString buildDescribed(const QString& libraryFolder, const QString& baseName, const Describe& describe);

// project.json as the library writes it first: indented, keys sorted.
QByteArray firstProjectJson(const PodProject& project);

// Copies source to destination, which must not exist: a new file in a staging
// folder or under a temporary name, published by the caller. Throws QuiltraError
// and leaves nothing when the copy fails.
void copyFile(const QString& source, const QString& destination);

// Removes the staging folders a crash left in the library: those last changed
// before this program started (a creation under way now is newer).
void removeStaleStaging(const QString& libraryFolder, const QDateTime& programStart);

// The rename that refuses to replace its target: 0, or -1 with errno set. Tests
// replace it to stand for file systems without one; an empty function restores it.
using NoReplaceRename = std::function<int(const char* from, const char* to)>;
void setNoReplaceRenameForTesting(NoReplaceRename rename);

} // namespace packagebuilder
