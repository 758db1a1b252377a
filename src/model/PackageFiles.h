#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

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
// Copies source to destination, replacing it atomically once the copy is complete.
void copyReplacing(const QString& source, const QString& destination);
// Writes bytes to destination atomically.
void writeReplacing(const QByteArray& bytes, const QString& destination);
// Creates folder with missing parents; throws when it cannot (a file in the way).
void makeFolder(const QString& folder);
// Visible regular files directly inside folder; nothing when it cannot be listed.
QStringList listFiles(const QString& folder);
// True when both paths name the same existing file.
bool sameFile(const QString& a, const QString& b);

} // namespace packagefiles

// Removes folder/name for every name that starts with prefix + "." except keep.
// Never fails: listing and removal errors are ignored.
void removeFilesWithPrefix(const QString& prefix, const QString& folder, const QString& keep);
// Removes the file and ignores every error.
void removeFileQuietly(const QString& path);
