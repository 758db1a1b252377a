#pragma once

#include <QString>

#include <optional>

// Which picture files the design screen takes in: only kinds this program decodes
// and sizes the canvas and the export can hold, so a pick never replaces a picture
// with one that would show nothing. Any thread.
namespace designimagefiles
{

// The file dialog filter of design pictures, listing the readable kinds only.
QString nameFilter();

// Why the file at path cannot be a design picture; nothing when it can. Reads the
// header only.
std::optional<QString> refusal(const QString& path);

} // namespace designimagefiles
