#pragma once

#include "model/AnyCodable.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One request line of the bridge: a JSON object with the text keys "id",
// "method" and "token", and an optional object "params" (absent or null: none).
// Other keys are ignored.
struct BridgeRequest {
    QString id;
    QString method;
    std::optional<AnyCodable::Object> params;
    QString token;

    // Nothing when the line is not such an object (not JSON, a missing key, a key
    // of another type). Trailing white space, a carriage return included, is fine.
    static std::optional<BridgeRequest> fromLine(const QByteArray& line);
};
