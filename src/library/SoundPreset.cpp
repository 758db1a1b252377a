#include "library/SoundPreset.h"

#include "model/Json.h"

SoundPreset SoundPreset::fromJson(const QJsonObject& obj)
{
    SoundPreset p { .id = json::requireUuid(obj, QStringLiteral("id")) };
    p.name = json::requireString(obj, QStringLiteral("name"));
    p.kind = json::requireEnum<SoundPresetKind>(obj, QStringLiteral("kind"));
    p.fileName = json::requireString(obj, QStringLiteral("fileName"));
    return p;
}

QJsonObject SoundPreset::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("kind"), enumText(kind) },
        { QStringLiteral("fileName"), fileName },
    };
}
