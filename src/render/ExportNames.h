#pragma once

#include <QString>

// The stem of every exported file named after its project: the project's name as one
// file-name component (path separators and NUL become "-"), with "OrvantaStudio" in
// place of a new project's "New Project", cut by fittingExportName. An empty name
// stays empty. Pure.
QString exportBaseName(const QString& projectName);

// name cut at its end until the file system takes it with any export's suffix added
// (a long project name would make every export fail to write). Pure.
QString fittingExportName(QString name);
