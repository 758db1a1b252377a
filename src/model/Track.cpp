#include "model/Track.h"

QString toText(TrackKind kind)
{
    switch (kind) {
    case TrackKind::mic:
        return QStringLiteral("mic");
    case TrackKind::soundPad:
        return QStringLiteral("soundPad");
    case TrackKind::stereoMix:
        return QStringLiteral("stereoMix");
    case TrackKind::multichannel:
        return QStringLiteral("multichannel");
    }
    return {};
}

std::optional<TrackKind> trackKindFromText(const QString& text)
{
    for (TrackKind k : kAllTrackKinds) {
        if (toText(k) == text)
            return k;
    }
    return std::nullopt;
}

Track Track::fromJson(const QJsonObject& obj)
{
    Track t{.id = json::requireUuid(obj, QStringLiteral("id"))};
    t.name = json::requireString(obj, QStringLiteral("name"));
    t.fileName = json::requireString(obj, QStringLiteral("fileName"));
    const auto kind = trackKindFromText(json::requireString(obj, QStringLiteral("kind")));
    if (!kind)
        throw DecodingError(QStringLiteral("kind"), QStringLiteral("unknown track kind"));
    t.kind = *kind;
    t.isMuted = json::requireBool(obj, QStringLiteral("isMuted"));
    t.gain = json::requireDouble(obj, QStringLiteral("gain"));
    t.channelCount = json::optionalInt32IfPresent(obj, QStringLiteral("channelCount"));
    if (!json::isAbsent(obj, QStringLiteral("channels"))) {
        t.channels = json::requireObjects<ChannelStrip, QList<ChannelStrip>>(
            json::requireArray(obj, QStringLiteral("channels")), QStringLiteral("channels"));
    }
    if (!json::isAbsent(obj, QStringLiteral("micNames"))) {
        t.micNames = json::requireStrings(json::requireArray(obj, QStringLiteral("micNames")),
                                          QStringLiteral("micNames"));
    }
    t.denoisedFromFileName =
        json::optionalStringIfPresent(obj, QStringLiteral("denoisedFromFileName"));
    return t;
}

QJsonObject Track::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("kind"), toText(kind)},
        {QStringLiteral("isMuted"), isMuted},
        {QStringLiteral("gain"), json::number(gain, QStringLiteral("gain"))},
    };
    if (channelCount)
        o.insert(QStringLiteral("channelCount"), *channelCount);
    if (channels)
        o.insert(QStringLiteral("channels"), json::writeObjects(*channels));
    if (micNames)
        o.insert(QStringLiteral("micNames"), json::writeStrings(*micNames));
    if (denoisedFromFileName)
        o.insert(QStringLiteral("denoisedFromFileName"), *denoisedFromFileName);
    return o;
}
