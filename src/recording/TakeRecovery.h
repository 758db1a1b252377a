#pragma once

#include <QStringList>

// Start-up rescue of takes a crash or a failed import left in the take folder:
// they move to the recovery folder, which no clean-up touches, before the
// temporary folder's clean-up runs. Never fails; runs on a worker.
namespace takerecovery
{

// Moves every regular file of the take folder to the recovery folder; returns
// the new paths.
QStringList moveLeftTakesToRecovery();
// The same between two given folders; a name already taken in `to` gets "-2",
// "-3"… before its extension.
QStringList moveFiles(const QString& from, const QString& to);
// Moves one file a take could not bring into its project to the recovery folder;
// its new path, or the old one when it could not move.
QString keepInRecovery(const QString& path);

} // namespace takerecovery
