#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Files other programs of ours leave for import, in the "Inbox" folder of the
// group container, and movies picked from the Videos folder, copied to the
// private temporary folder first.
namespace sharedinbox {

// Made on first use; nothing when the group container is unavailable.
std::optional<QString> inboxFolderURL();
// Entries not starting with "."; empty when there is no folder.
QStringList inboxFileURLs();
// The same for another folder (tests, a second inbox).
QStringList inboxFileURLs(const QString& folder);

// A picked movie's own copy: "photo-" + UUID + the file's extension ("mov" when
// it has none) in the temporary folder. Throws QuiltraError when the copy fails.
QString importPickedVideo(const QString& received);

} // namespace sharedinbox
