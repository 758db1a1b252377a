#include "model/TranscriptBlock.h"

#include "model/Json.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"

#include <algorithm>
#include <cmath>

namespace
{

// Stored times may come from anywhere; keep them inside one day, end after start.
void setStoredTimes(TranscriptBlock& b, double start, double end)
{
    b.start = std::isfinite(start) ? std::clamp(start, 0.0, TranscriptBlock::kMaxSeconds) : 0.0;
    b.end = std::isfinite(end) ? std::min(std::max(end, b.start), TranscriptBlock::kMaxSeconds)
                               : b.start;
}

// Readers for the text form; null stands for an absent key, as in fromJson.
bool readNullable(JsonReader& reader, std::optional<QString>& out)
{
    if (reader.peek() == JsonReader::Kind::Null)
        return reader.readNull();
    QString text;
    if (!reader.readString(text))
        return false;
    out = std::move(text);
    return true;
}

bool readNullableUuid(JsonReader& reader, std::optional<QString>& out)
{
    std::optional<QString> text;
    if (!readNullable(reader, text))
        return false;
    if (text) {
        out = json::parseUuid(*text);
        return out.has_value();
    }
    return true;
}

bool readWords(JsonReader& reader, QList<WordTimestamp>& out)
{
    if (reader.peek() == JsonReader::Kind::Null)
        return reader.readNull();
    if (!reader.enterArray())
        return false;
    while (reader.nextElement()) {
        auto word = WordTimestamp::readJson(reader);
        if (!word)
            return false;
        out.append(std::move(*word));
    }
    return !reader.failed();
}

bool readGains(JsonReader& reader, std::optional<QList<double>>& out)
{
    if (reader.peek() == JsonReader::Kind::Null)
        return reader.readNull();
    if (!reader.enterArray())
        return false;
    QList<double> gains;
    double gain = 0;
    while (reader.nextElement()) {
        if (!reader.readNumber(gain))
            return false;
        gains.append(gain);
    }
    out = std::move(gains);
    return !reader.failed();
}

} // namespace

TranscriptBlock TranscriptBlock::fromJson(const QJsonObject& obj)
{
    const auto storedId = json::optionalUuid(obj, QStringLiteral("id"));
    TranscriptBlock b { .id = storedId ? *storedId : newRecordId() };

    const double start = json::requireDouble(obj, QStringLiteral("start"));
    const double end = json::requireDouble(obj, QStringLiteral("end"));
    setStoredTimes(b, start, end);

    b.text = json::optionalString(obj, QStringLiteral("text"));
    b.words = json::requireObjects<WordTimestamp, QList<WordTimestamp>>(
        json::optionalArray(obj, QStringLiteral("words")), QStringLiteral("words"));
    b.isDeleted = json::optionalBool(obj, QStringLiteral("isDeleted"), false);
    b.speaker = json::optionalStringIfPresent(obj, QStringLiteral("speaker"));
    b.kind = json::optionalEnum(obj, QStringLiteral("kind"), BlockKind::Speech);
    b.sourceFileName = json::optionalStringIfPresent(obj, QStringLiteral("sourceFileName"));
    if (!json::isAbsent(obj, QStringLiteral("channelGains"))) {
        b.channelGains
            = json::requireDoubles(json::requireArray(obj, QStringLiteral("channelGains")),
                QStringLiteral("channelGains"));
    }
    b.focusRegionID = json::optionalUuid(obj, QStringLiteral("focusRegionID"));
    return b;
}

QJsonObject TranscriptBlock::toJson() const
{
    // Inserted in key order: the object keeps its keys sorted, so each insert
    // appends. Projects hold many blocks.
    QJsonObject o;
    if (channelGains)
        o.insert(QLatin1String("channelGains"),
            json::writeDoubles(*channelGains, QStringLiteral("channelGains")));
    o.insert(QLatin1String("end"), json::number(end, QStringLiteral("end")));
    if (focusRegionID)
        o.insert(QLatin1String("focusRegionID"), *focusRegionID);
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("isDeleted"), isDeleted);
    o.insert(QLatin1String("kind"), enumText(kind));
    if (sourceFileName)
        o.insert(QLatin1String("sourceFileName"), *sourceFileName);
    if (speaker)
        o.insert(QLatin1String("speaker"), *speaker);
    o.insert(QLatin1String("start"), json::number(start, QStringLiteral("start")));
    o.insert(QLatin1String("text"), text);
    o.insert(QLatin1String("words"), json::writeObjects(words));
    return o;
}

std::optional<TranscriptBlock> TranscriptBlock::readJson(JsonReader& reader)
{
    if (!reader.enterObject())
        return std::nullopt;
    TranscriptBlock b { .id = QString() }; // a fresh id only when none is stored
    std::optional<QString> id;
    double start = 0;
    double end = 0;
    unsigned seen = 0;
    QByteArrayView key;
    while (reader.nextKey(key)) {
        const bool null = reader.peek() == JsonReader::Kind::Null;
        unsigned bit = 0;
        bool read = false;
        if (key == "id") {
            bit = 1 << 0;
            read = readNullableUuid(reader, id);
        } else if (key == "start") {
            bit = 1 << 1;
            read = reader.readNumber(start);
        } else if (key == "end") {
            bit = 1 << 2;
            read = reader.readNumber(end);
        } else if (key == "text") {
            bit = 1 << 3;
            read = null ? reader.readNull() : reader.readString(b.text);
        } else if (key == "words") {
            bit = 1 << 4;
            read = readWords(reader, b.words);
        } else if (key == "isDeleted") {
            bit = 1 << 5;
            read = null ? reader.readNull() : reader.readBool(b.isDeleted);
        } else if (key == "speaker") {
            bit = 1 << 6;
            read = readNullable(reader, b.speaker);
        } else if (key == "kind") {
            bit = 1 << 7;
            std::optional<QString> text;
            read = readNullable(reader, text);
            if (read && text) {
                const auto kind = enumFromText<BlockKind>(*text);
                read = kind.has_value();
                b.kind = kind.value_or(BlockKind::Speech);
            }
        } else if (key == "sourceFileName") {
            bit = 1 << 8;
            read = readNullable(reader, b.sourceFileName);
        } else if (key == "channelGains") {
            bit = 1 << 9;
            read = readGains(reader, b.channelGains);
        } else if (key == "focusRegionID") {
            bit = 1 << 10;
            read = readNullableUuid(reader, b.focusRegionID);
        } else {
            read = reader.skipValue();
        }
        // A repeated key is left to QJsonDocument's rules.
        if (!read || (seen & bit) != 0)
            return std::nullopt;
        seen |= bit;
    }
    const unsigned times = 1 << 1 | 1 << 2;
    if (reader.failed() || (seen & times) != times)
        return std::nullopt;
    b.id = id ? *id : newRecordId();
    setStoredTimes(b, start, end);
    return b;
}

void TranscriptBlock::writeJson(JsonWriter& writer) const
{
    // The keys in the order toJson's object keeps them.
    writer.beginObject();
    if (channelGains) {
        writer.key("channelGains");
        writer.beginArray();
        for (double gain : *channelGains)
            writer.number(gain, "channelGains");
        writer.endArray();
    }
    writer.key("end");
    writer.number(end, "end");
    if (focusRegionID) {
        writer.key("focusRegionID");
        writer.string(*focusRegionID);
    }
    writer.key("id");
    writer.string(id);
    writer.key("isDeleted");
    writer.boolean(isDeleted);
    writer.key("kind");
    writer.string(enumText(kind));
    if (sourceFileName) {
        writer.key("sourceFileName");
        writer.string(*sourceFileName);
    }
    if (speaker) {
        writer.key("speaker");
        writer.string(*speaker);
    }
    writer.key("start");
    writer.number(start, "start");
    writer.key("text");
    writer.string(text);
    writer.key("words");
    writer.beginArray();
    for (const WordTimestamp& word : words)
        word.writeJson(writer);
    writer.endArray();
    writer.endObject();
}
