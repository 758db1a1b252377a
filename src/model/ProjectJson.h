#pragma once

#include "model/PodProject.h"

#include <QByteArray>

// The text of "project.json": compact JSON with sorted keys, byte for byte what
// QJsonDocument prints for PodProject::toJson(), and the project read back
// from it by PodProject::fromJson's rules. The transcript blocks, nearly all of
// a large project, go straight between text and records; QJsonDocument handles
// the rest. Stateless; callable from any thread.
namespace projectjson
{

// Throws EncodingError for a number JSON cannot hold.
QByteArray encode(const PodProject& project);

// Throws DecodingError when the text is not JSON, not an object, or not a
// valid project.
PodProject decode(const QByteArray& text);

} // namespace projectjson
