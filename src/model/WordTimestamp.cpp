/*
 * Converts one timed word by two routes: through QJsonObject, or directly through a reader and
 * writer of JSON text. The direct reader accepts only objects with each required key exactly once
 * and otherwise gives nothing, which leaves the decision to fromJson.
 */
#include "model/WordTimestamp.h"

#include "model/Json.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"

WordTimestamp WordTimestamp::fromJson(const QJsonObject& obj)
{
    WordTimestamp w;
    w.text = json::requireString(obj, QStringLiteral("text"));
    w.start = json::requireDouble(obj, QStringLiteral("start"));
    w.end = json::requireDouble(obj, QStringLiteral("end"));
    return w;
}

QJsonObject WordTimestamp::toJson() const
{
    // Key order, so each insert appends (there are many words).
    QJsonObject o;
    o.insert(QLatin1String("end"), json::number(end, QStringLiteral("end")));
    o.insert(QLatin1String("start"), json::number(start, QStringLiteral("start")));
    o.insert(QLatin1String("text"), text);
    return o;
}

// After an empty result the reader stays wherever it stopped, so a caller cannot simply go on
// reading from there.
std::optional<WordTimestamp> WordTimestamp::readJson(JsonReader& reader)
{
    if (!reader.enterObject())
        return std::nullopt;
    WordTimestamp w;
    // One bit per required key: 1 for text, 2 for start, 4 for end. All three together make 7.
    unsigned seen = 0;
    QByteArrayView key;
    while (reader.nextKey(key)) {
        unsigned bit = 0;
        bool read = false;
        if (key == "text") {
            bit = 1;
            read = reader.readString(w.text);
        } else if (key == "start") {
            bit = 2;
            read = reader.readNumber(w.start);
        } else if (key == "end") {
            bit = 4;
            read = reader.readNumber(w.end);
        } else {
            // An unknown key keeps bit 0, so it is skipped and may even repeat.
            read = reader.skipValue();
        }
        // A repeated key is left to QJsonDocument's rules.
        if (!read || (seen & bit) != 0)
            return std::nullopt;
        seen |= bit;
    }
    if (reader.failed() || seen != 7)
        return std::nullopt;
    return w;
}

void WordTimestamp::writeJson(JsonWriter& writer) const
{
    // The keys come in the same alphabetical order as in toJson, because QJsonObject keeps its
    // keys sorted.
    writer.beginObject();
    writer.key("end");
    writer.number(end, "end");
    writer.key("start");
    writer.number(start, "start");
    writer.key("text");
    writer.string(text);
    writer.endObject();
}
