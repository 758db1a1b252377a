#include "model/ProjectJson.h"

#include "model/JsonReader.h"
#include "model/JsonWriter.h"
#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <string_view>

namespace projectjson
{

namespace
{

constexpr char kBlocks[] = "blocks";

QByteArray compactText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A lone value prints inside an array; the brackets go.
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

qsizetype expectedSize(const TranscriptBlockList& blocks)
{
    qsizetype size = 4096;
    for (const TranscriptBlock& b : blocks)
        size += 192 + 3 * b.text.size() + 56 * b.words.size();
    return size;
}

// Every key but the blocks comes from toJson, printed by Qt; the blocks are
// written in their sorted place.
QByteArray encodeDirectly(const PodProject& project)
{
    PodProject rest = project;
    rest.blocks.clear();
    const QJsonObject top = rest.toJson();

    JsonWriter writer(expectedSize(project.blocks));
    writer.beginObject();
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        writer.key(it.key());
        if (it.key() != QLatin1String(kBlocks)) {
            writer.raw(compactText(it.value()));
            continue;
        }
        writer.beginArray();
        for (const TranscriptBlock& block : project.blocks)
            block.writeJson(writer);
        writer.endArray();
    }
    writer.endObject();
    return writer.take();
}

PodProject decodeWithQt(const QByteArray& text)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(QString(), parseError.errorString());
    if (!doc.isObject())
        throw DecodingError(QString(), QStringLiteral("not an object"));
    return PodProject::fromJson(doc.object());
}

// The blocks are read from the text; the other members are cut out as they
// stand and given to QJsonDocument. Nothing when the reader is unsure.
std::optional<PodProject> decodeDirectly(const QByteArray& text)
{
    JsonReader reader(text);
    if (!reader.enterObject())
        return std::nullopt;
    TranscriptBlockList blocks;
    QList<std::string_view> keys;
    QByteArray rest("{");
    QByteArrayView key;
    while (reader.nextKey(key)) {
        keys.append(std::string_view(key.data(), key.size()));
        if (key == kBlocks) {
            if (!reader.enterArray())
                return std::nullopt;
            while (reader.nextElement()) {
                auto block = TranscriptBlock::readJson(reader);
                if (!block)
                    return std::nullopt;
                blocks.append(std::move(*block));
            }
            continue;
        }
        const qsizetype from = key.data() - text.constData() - 1; // the key's opening quote
        if (!reader.skipValue())
            return std::nullopt;
        if (rest.size() > 1)
            rest += ',';
        rest += QByteArrayView(text.constData() + from, reader.offset() - from);
    }
    if (!reader.atEnd())
        return std::nullopt;
    // Qt keeps the last of repeated keys; such texts are left to it.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        return std::nullopt;

    rest += '}';
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(rest, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::nullopt;
    PodProject project = PodProject::fromJson(doc.object());
    project.blocks = std::move(blocks);
    return project;
}

} // namespace

QByteArray encode(const PodProject& project)
{
    try {
        return encodeDirectly(project);
    } catch (const EncodingError&) {
        // The records name the first number JSON cannot hold, in their own order.
        return QJsonDocument(project.toJson()).toJson(QJsonDocument::Compact);
    }
}

PodProject decode(const QByteArray& text)
{
    if (auto project = decodeDirectly(text))
        return std::move(*project);
    return decodeWithQt(text);
}

} // namespace projectjson
