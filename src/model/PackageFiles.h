#pragma once

#include "platform/SafeFile.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// File operations shared by the document's imports and by the design and export
// code. Copies stream through a fixed buffer and only ever complete a file by a
// rename, so a reader never sees half a file and nothing existing is lost before
// its replacement is whole. Callable from any thread.
namespace packagefiles
{

// name, or base-n.ext with n counting from 2 until `taken` says no; the dot is
// kept even when the extension is empty ("notes" → "notes-2.").
QString uniqueName(const QString& name, const QSet<QString>& taken);
// The n-th candidate of uniqueName's sequence (1 is the name itself).
QString numberedName(const QString& name, int n);

// Copies source into folder under preferredName or the first free numbered name
// that is neither in `taken` nor on disk; never replaces an existing file.
// Returns the stored name; throws QuiltraError (domain "File") on failure.
QString copyIntoFolder(const QString& source, const QString& folder, const QString& preferredName,
    const QSet<QString>& taken);
// Copies source (a regular file) to destination, replacing it atomically once the
// copy is complete. A link at the destination is replaced, never written through.
void copyReplacing(const QString& source, const QString& destination,
    safefile::Links sourceLinks = safefile::Links::follow);
// Writes bytes to destination atomically, replacing a link there rather than its target.
void writeReplacing(const QByteArray& bytes, const QString& destination);
// Creates folder with missing parents; throws when it cannot (a file in the way)
// or when the folder is a link.
void makeFolder(const QString& folder);
// Visible regular files directly inside folder, links left out; nothing when it
// cannot be listed or is itself a link.
QStringList listFiles(const QString& folder);
// A file of a package (folder/name), read only when it is a regular file and
// neither it nor its folder is a link; nothing otherwise or above maxBytes.
std::optional<QByteArray> readPackageFile(const QString& path, qint64 maxBytes);
// True when readPackageFile would read the path.
bool isPackageFile(const QString& path);
// True when both paths name the same existing file.
bool sameFile(const QString& a, const QString& b);

} // namespace packagefiles

// Removes folder/name for every name that starts with prefix + "." except keep.
// Never fails: listing and removal errors are ignored.
void removeFilesWithPrefix(const QString& prefix, const QString& folder, const QString& keep);
// Removes the file and ignores every error.
void removeFileQuietly(const QString& path);
