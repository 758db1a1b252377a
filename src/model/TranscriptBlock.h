#pragma once

#include "model/Json.h"
#include "model/WordTimestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class BlockKind { speech, silence, sound };

inline constexpr std::array kAllBlockKinds{BlockKind::speech, BlockKind::silence, BlockKind::sound};
QString toText(BlockKind kind);
std::optional<BlockKind> blockKindFromText(const QString& text); // exact match only

// One timed span of a recording on the edit list. Times are source seconds in
// the file the block plays from; reading keeps them within 0…86400 with end ≥ start.
struct TranscriptBlock {
    static constexpr double kMaxSeconds = 86400;

    QString id = json::newUuid(); // upper case
    double start = 0;
    double end = 0;
    QString text;
    QList<WordTimestamp> words;
    bool isDeleted = false;
    std::optional<QString> speaker;
    BlockKind kind = BlockKind::speech;
    std::optional<QString> sourceFileName;
    std::optional<QList<double>> channelGains;
    std::optional<QString> focusRegionID; // upper case

    double duration() const { return end - start; }

    static TranscriptBlock fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const TranscriptBlock&) const = default;
};
