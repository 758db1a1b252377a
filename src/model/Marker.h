#pragma once

#include "model/EnumText.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class MarkerKind { Clap, Manual, Cue, Topic, Cut };

template <> struct EnumTexts<MarkerKind> {
    static constexpr std::array<EnumCase<MarkerKind>, 5> cases { {
        { MarkerKind::Clap, "clap" },
        { MarkerKind::Manual, "manual" },
        { MarkerKind::Cue, "cue" },
        { MarkerKind::Topic, "topic" },
        { MarkerKind::Cut, "cut" },
    } };
};

// A labelled point in source time; every key is required.
struct Marker {
    QString id = newRecordId(); // upper case
    double time = 0;
    QString label;
    MarkerKind kind = MarkerKind::Manual;

    static Marker fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const Marker&) const = default;
};

// Orders markers by time, ascending; markers at equal times keep their order, so
// one just appended lands after those already there.
void sortMarkersByTime(QList<Marker>& markers);
