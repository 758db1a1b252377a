#include "model/TopicTitleStyle.h"

TelopStyle TopicTitleStyle::defaultStyle()
{
    TelopStyle s;
    s.presetID = QStringLiteral("topic");
    s.position = TelopStyle::Position::Top;
    s.fontScale = 0.05;
    s.band = TelopStyle::Band::Solid;
    s.bandOpacity = 0.72;
    s.stroke = false;
    return s;
}

TopicTitleStyle TopicTitleStyle::fromJson(const QJsonObject& obj)
{
    using namespace json;
    const TopicTitleStyle d;
    TopicTitleStyle t;
    t.enabled = optionalBool(obj, QStringLiteral("enabled"), d.enabled);
    t.holdSeconds = optionalDouble(obj, QStringLiteral("holdSeconds"), d.holdSeconds);
    t.alwaysOn = optionalBool(obj, QStringLiteral("alwaysOn"), d.alwaysOn);
    const QString styleKey = QStringLiteral("style");
    if (!isAbsent(obj, styleKey)) {
        t.style = TelopStyle::fromJson(requireObject(obj, styleKey));
    } else {
        // Titles written before they had a style of their own kept these two
        // beside "enabled".
        t.style.position = optionalEnum(obj, QStringLiteral("position"), t.style.position);
        t.style.fontScale = optionalDouble(obj, QStringLiteral("fontScale"), t.style.fontScale);
    }
    return t;
}

QJsonObject TopicTitleStyle::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("enabled"), enabled);
    const QString holdKey = QStringLiteral("holdSeconds");
    obj.insert(holdKey, json::number(holdSeconds, holdKey));
    obj.insert(QStringLiteral("alwaysOn"), alwaysOn);
    obj.insert(QStringLiteral("style"), style.toJson());
    return obj;
}
