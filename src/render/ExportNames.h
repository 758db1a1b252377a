#pragma once

#include <QString>

// The stem of every exported file named after its project: the project's name as one
// file-name component (path separators and NUL become "-"), with "OrvantaStudio" in
// place of a new project's "New Project". An empty name stays empty. Pure.
QString exportBaseName(const QString& projectName);
