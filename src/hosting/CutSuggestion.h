#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One suggested cut over numbered transcript lines (start ≤ end). Made by the cloud
// cut call here and by the on-device assistant above this layer.
struct CutSuggestion {
    qint64 startIndex = 0;
    qint64 endIndex = 0;
    QString phrase;

    // "startIndex" must be an integer; "endIndex" defaults to it; the two are ordered;
    // "phrase" defaults to empty. Nothing when there is no integer start.
    static std::optional<CutSuggestion> fromJsonObject(const QJsonObject& obj);
    bool operator==(const CutSuggestion&) const = default;
};
