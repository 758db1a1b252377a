#pragma once

#include "model/Json.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

enum class MarkerKind { clap, manual, cue, topic, cut };

inline constexpr std::array kAllMarkerKinds{MarkerKind::clap, MarkerKind::manual, MarkerKind::cue,
                                            MarkerKind::topic, MarkerKind::cut};
QString toText(MarkerKind kind);
std::optional<MarkerKind> markerKindFromText(const QString& text); // exact match only

// A labelled point in source time; every key is required.
struct Marker {
    QString id = json::newUuid(); // upper case
    double time = 0;
    QString label;
    MarkerKind kind = MarkerKind::manual;

    static Marker fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const Marker&) const = default;
};
