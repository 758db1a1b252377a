#pragma once

#include "model/AnyCodable.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One answer line of the bridge: the request's "id" with either "result" or
// "error" {"message": …}, never both.
struct BridgeResponse {
    QString id;
    std::optional<AnyCodable> result;
    std::optional<QString> errorMessage;

    static BridgeResponse success(const QString& id, const AnyCodable& result);
    static BridgeResponse failure(const QString& id, const QString& message);

    // Compact JSON, forward slashes escaped, then one line feed. Empty when the
    // result cannot be written (a number that is not finite).
    QByteArray toLine() const;
};
