#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The spectral signature of one speaker's voice: 513 weights in [0, 1], one per
// frequency bin of a 1024-point frame, the loudest bin 1. App-wide, not in projects.
struct VoiceProfile {
    QString id; // upper-case UUID
    QString name; // exact key for lookup and replacement
    QList<float> weights;
    QDateTime createdAt;

    // The stored form (settings): every key required, createdAt in seconds since
    // 2001-01-01 UTC. Throws DecodingError naming the key.
    static VoiceProfile fromStoredJson(const QJsonObject& obj);
    QJsonObject toStoredJson() const;

    // The hosting service's form: createdAt as an internet date-time to the second.
    QJsonObject jsonObject() const;
    // Nothing without a UUID id, a name and at least one numeric weight; an unusable
    // createdAt reads as now.
    static std::optional<VoiceProfile> fromJsonObject(const QJsonObject& obj);

    bool operator==(const VoiceProfile&) const = default;
};
