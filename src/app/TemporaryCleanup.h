#pragma once

#include <QDateTime>
#include <QString>

// Start-up clean-up of the program's private temporary folder and its
// "QuiltraRecordings" subfolder. Only entries of those two folders older than
// the cut-off go; symbolic links are removed as links, never followed. Never
// fails; runs on a worker.
namespace tempcleanup {

void cleanTemporaryFiles(double olderThanHours, const QDateTime& now = QDateTime::currentDateTime());
// Removes the direct entries of folder modified strictly before cutoff (an
// entry without a readable date counts as older); a folder goes whole.
void removeFiles(const QString& folder, const QDateTime& cutoff);

} // namespace tempcleanup
