#pragma once

#include "model/ChannelStrip.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class Defaults;

// A named mixer setting kept for the whole application (settings key
// "mixerMemories"), not in a project. Every key is required.
struct MixerMemory {
    QString id = newRecordId(); // upper case
    QString name;
    int channelCount = 0;
    QList<ChannelStrip> strips;
    double masterGain = 1;

    static MixerMemory fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const MixerMemory&) const = default;
};

inline const QString kMixerMemoriesKey = QStringLiteral("mixerMemories");
// Where a stored list that could not be read is set aside before a save replaces it.
inline const QString kMixerMemoriesBackupKey = QStringLiteral("mixerMemories.unreadable");

// The kept memories; stored data that cannot be read gives an empty list.
QList<MixerMemory> loadMixerMemories(const Defaults& defaults);
// Replaces the kept list. Data that could not be read is first copied to the
// backup key; a list that cannot be encoded (NaN, infinity) stores nothing.
void saveMixerMemories(Defaults& defaults, const QList<MixerMemory>& memories);
