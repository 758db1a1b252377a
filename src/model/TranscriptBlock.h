#pragma once

#include "model/EnumText.h"
#include "model/RecordId.h"
#include "model/SharedList.h"
#include "model/WordTimestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

enum class BlockKind { Speech, Silence, Sound };

template <> struct EnumTexts<BlockKind> {
    static constexpr std::array<EnumCase<BlockKind>, 3> cases { {
        { BlockKind::Speech, "speech" },
        { BlockKind::Silence, "silence" },
        { BlockKind::Sound, "sound" },
    } };
};

// One timed span of a recording on the edit list. Times are source seconds in
// the file the block plays from; reading keeps them within 0…86400 with end ≥ start.
struct TranscriptBlock {
    static constexpr double kMaxSeconds = 86400;

    QString id = newRecordId(); // upper case
    double start = 0;
    double end = 0;
    QString text;
    QList<WordTimestamp> words;
    bool isDeleted = false;
    std::optional<QString> speaker;
    BlockKind kind = BlockKind::Speech;
    std::optional<QString> sourceFileName;
    std::optional<QList<double>> channelGains;
    std::optional<QString> focusRegionID; // upper case

    double duration() const { return end - start; }

    static TranscriptBlock fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    // The same record straight from and to JSON text, for large projects.
    // Reading gives nothing where it cannot be sure to match fromJson.
    static std::optional<TranscriptBlock> readJson(JsonReader& reader);
    void writeJson(JsonWriter& writer) const;
    bool operator==(const TranscriptBlock&) const = default;
};

// A project's blocks: copies share every block until one changes, so an edit
// copies the block it changes, not the whole list.
using TranscriptBlockList = SharedList<TranscriptBlock>;
