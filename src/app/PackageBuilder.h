#pragma once

#include "model/PodProject.h"

#include <QString>

#include <functional>

// Builds a new project package inside the library: a hidden staging folder is
// filled ("project.json", "Audio", whatever fill adds) and then renamed to
// "<base>.quiltra", "<base> (2).quiltra", … with a rename that refuses to replace
// anything, so the name is taken atomically. On failure the staging folder is
// removed. Runs on any thread; throws QuiltraError.
namespace packagebuilder {

using Fill = std::function<void(const QString& packageFolder)>;

QString build(const QString& libraryFolder, const QString& baseName, const PodProject& project,
              const Fill& fill = {});

// project.json as the library writes it first: indented, keys sorted.
QByteArray firstProjectJson(const PodProject& project);

// Copies source to destination (which must not exist); throws QuiltraError.
void copyFile(const QString& source, const QString& destination);

} // namespace packagebuilder
