#include "model/MixerMemory.h"

#include "model/Json.h"

#include "platform/Defaults.h"

#include <QJsonDocument>

#include <optional>

MixerMemory MixerMemory::fromJson(const QJsonObject& obj)
{
    MixerMemory m { .id = json::requireUuid(obj, QStringLiteral("id")) };
    m.name = json::requireString(obj, QStringLiteral("name"));
    m.channelCount = json::requireInt32(obj, QStringLiteral("channelCount"));
    m.strips = json::requireObjects<ChannelStrip, QList<ChannelStrip>>(
        json::requireArray(obj, QStringLiteral("strips")), QStringLiteral("strips"));
    m.masterGain = json::requireDouble(obj, QStringLiteral("masterGain"));
    return m;
}

QJsonObject MixerMemory::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("channelCount"), channelCount },
        { QStringLiteral("strips"), json::writeObjects(strips) },
        { QStringLiteral("masterGain"), json::number(masterGain, QStringLiteral("masterGain")) },
    };
}

namespace
{

std::optional<QList<MixerMemory>> decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    try {
        return json::requireObjects<MixerMemory, QList<MixerMemory>>(
            doc.array(), kMixerMemoriesKey);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The stored value as bytes when it is there but cannot be read as memories.
std::optional<QByteArray> unreadableStoredValue(const Defaults& defaults)
{
    if (!defaults.contains(kMixerMemoriesKey))
        return std::nullopt;
    if (const auto data = defaults.dataValue(kMixerMemoriesKey))
        return decode(*data) ? std::nullopt : data;
    if (const auto text = defaults.stringValue(kMixerMemoriesKey))
        return text->toUtf8();
    if (const auto array = defaults.arrayValue(kMixerMemoriesKey))
        return QJsonDocument(*array).toJson(QJsonDocument::Compact);
    if (const auto object = defaults.objectValue(kMixerMemoriesKey))
        return QJsonDocument(*object).toJson(QJsonDocument::Compact);
    return QByteArray();
}

} // namespace

QList<MixerMemory> loadMixerMemories(const Defaults& defaults)
{
    const auto data = defaults.dataValue(kMixerMemoriesKey);
    if (!data)
        return {};
    return decode(*data).value_or(QList<MixerMemory>());
}

void saveMixerMemories(Defaults& defaults, const QList<MixerMemory>& memories)
{
    QByteArray encoded;
    try {
        encoded = QJsonDocument(json::writeObjects(memories)).toJson(QJsonDocument::Compact);
    } catch (const EncodingError&) {
        return;
    }
    if (const auto unreadable = unreadableStoredValue(defaults))
        defaults.setData(kMixerMemoriesBackupKey, *unreadable);
    defaults.setData(kMixerMemoriesKey, encoded);
}
