#pragma once

#include "model/ShowTemplate.h"

#include <QList>
#include <QString>

// The show-template files: one pretty-printed JSON file per template, named by
// its id with the extension "ovtemplate", in an app-wide folder. No state
// between calls; nothing is shown to the user. Main thread.

inline const QString kShowTemplateExtension = QStringLiteral("ovtemplate");
// The largest template file read: two design images at their largest, as Base64.
inline constexpr qint64 kMaxShowTemplateBytes = qint64(192) << 20;

// …/orvanta-studio/ShowTemplates, created on every call (a failure is ignored).
QString showTemplatesDirectory();

// Every readable "*.ovtemplate" file, newest createdAt first; equal times keep
// the folder's order (by file name). Unreadable files are left out.
QList<ShowTemplate> loadShowTemplates();

// Writes (or atomically replaces) the template's file; false when it cannot be
// encoded, its id is not a UUID, or the write fails.
bool saveShowTemplate(const ShowTemplate& showTemplate);

// Removes the file named by the template's id; failures are ignored.
void deleteShowTemplate(const ShowTemplate& showTemplate);

// The template in a file outside the folder (one a user passes on). Throws
// QuiltraError (domain "File") when it is no regular file or too large to be one,
// DecodingError when it holds no template.
ShowTemplate readShowTemplateFile(const QString& path);
