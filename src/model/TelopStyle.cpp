#include "model/TelopStyle.h"

#include <cmath>

namespace
{

TextReveal revealFor(CaptionAnimation animation)
{
    switch (animation) {
    case CaptionAnimation::None:
        return TextReveal::None;
    case CaptionAnimation::Fade:
        return TextReveal::Fade;
    case CaptionAnimation::SlideUp:
        return TextReveal::RiseUp;
    case CaptionAnimation::Pop:
        return TextReveal::Pop;
    }
    return TextReveal::None;
}

bool bandLeads(double bandLeadDelay)
{
    return std::fabs(bandLeadDelay) > 0.001;
}

} // namespace

TelopStyle TelopStyle::fromJson(const QJsonObject& obj)
{
    using namespace json;
    const TelopStyle d;
    TelopStyle s;
    s.presetID = optionalString(obj, QStringLiteral("presetID"), d.presetID);
    s.enabled = optionalBool(obj, QStringLiteral("enabled"), d.enabled);
    s.position = optionalEnum(obj, QStringLiteral("position"), d.position);
    s.fontScale = optionalDouble(obj, QStringLiteral("fontScale"), d.fontScale);
    s.textColorHex = optionalString(obj, QStringLiteral("textColorHex"), d.textColorHex);
    s.band = optionalEnum(obj, QStringLiteral("band"), d.band);
    s.bandColorHex = optionalString(obj, QStringLiteral("bandColorHex"), d.bandColorHex);
    s.bandOpacity = optionalDouble(obj, QStringLiteral("bandOpacity"), d.bandOpacity);
    s.bold = optionalBool(obj, QStringLiteral("bold"), d.bold);
    s.stroke = optionalBool(obj, QStringLiteral("stroke"), d.stroke);
    s.vertical = optionalBool(obj, QStringLiteral("vertical"), d.vertical);
    s.strokeColorHex = optionalString(obj, QStringLiteral("strokeColorHex"), d.strokeColorHex);
    s.outlineWidth = optionalDouble(obj, QStringLiteral("outlineWidth"), d.outlineWidth);
    s.doubleOutline = optionalBool(obj, QStringLiteral("doubleOutline"), d.doubleOutline);
    s.outlineOuterHex = optionalString(obj, QStringLiteral("outlineOuterHex"), d.outlineOuterHex);
    s.animation = optionalEnum(obj, QStringLiteral("animation"), d.animation);
    // Styles from before per-character reveals only know their animation.
    s.textReveal = optionalEnum(obj, QStringLiteral("textReveal"), revealFor(s.animation));
    s.charStagger = optionalDouble(obj, QStringLiteral("charStagger"), d.charStagger);
    s.bandReveal = optionalEnum(obj, QStringLiteral("bandReveal"), d.bandReveal);
    s.bandLeadDelay = optionalDouble(obj, QStringLiteral("bandLeadDelay"), d.bandLeadDelay);
    s.bandImageName = optionalStringIfPresent(obj, QStringLiteral("bandImageName"));
    s.karaoke = optionalBool(obj, QStringLiteral("karaoke"), d.karaoke);
    s.karaokeColorHex = optionalString(obj, QStringLiteral("karaokeColorHex"), d.karaokeColorHex);
    s.idleWiggle = optionalBool(obj, QStringLiteral("idleWiggle"), d.idleWiggle);
    s.customPos = optionalBool(obj, QStringLiteral("customPos"), d.customPos);
    s.posX = optionalDouble(obj, QStringLiteral("posX"), d.posX);
    s.posY = optionalDouble(obj, QStringLiteral("posY"), d.posY);
    s.bandFullWidth = optionalBool(obj, QStringLiteral("bandFullWidth"), d.bandFullWidth);
    s.bandCornerFrac = optionalDouble(obj, QStringLiteral("bandCornerFrac"), d.bandCornerFrac);
    s.bandPadH = optionalDouble(obj, QStringLiteral("bandPadH"), d.bandPadH);
    s.bandPadV = optionalDouble(obj, QStringLiteral("bandPadV"), d.bandPadV);
    return s;
}

QJsonObject TelopStyle::toJson() const
{
    using json::number;
    QJsonObject obj;
    const auto put = [&obj](const char* key, const QJsonValue& value) {
        obj.insert(QLatin1String(key), value);
    };
    const auto putNumber = [&obj](const char* key, double value) {
        const QString k = QLatin1String(key);
        obj.insert(k, number(value, k));
    };
    put("presetID", presetID);
    put("enabled", enabled);
    put("position", enumText(position));
    putNumber("fontScale", fontScale);
    put("textColorHex", textColorHex);
    put("band", enumText(band));
    put("bandColorHex", bandColorHex);
    putNumber("bandOpacity", bandOpacity);
    put("bold", bold);
    put("stroke", stroke);
    put("vertical", vertical);
    put("strokeColorHex", strokeColorHex);
    putNumber("outlineWidth", outlineWidth);
    put("doubleOutline", doubleOutline);
    put("outlineOuterHex", outlineOuterHex);
    put("animation", enumText(animation));
    put("textReveal", enumText(textReveal));
    putNumber("charStagger", charStagger);
    put("bandReveal", enumText(bandReveal));
    putNumber("bandLeadDelay", bandLeadDelay);
    if (bandImageName)
        put("bandImageName", *bandImageName);
    put("karaoke", karaoke);
    put("karaokeColorHex", karaokeColorHex);
    put("idleWiggle", idleWiggle);
    put("customPos", customPos);
    putNumber("posX", posX);
    putNumber("posY", posY);
    put("bandFullWidth", bandFullWidth);
    putNumber("bandCornerFrac", bandCornerFrac);
    putNumber("bandPadH", bandPadH);
    putNumber("bandPadV", bandPadV);
    return obj;
}

bool TelopStyle::isAnimated() const
{
    return ::isAnimated(textReveal) || bandReveal != BandReveal::WithText
        || bandLeads(bandLeadDelay) || karaoke || idleWiggle;
}

bool TelopStyle::needsSeparateBand() const
{
    const bool perCharacter = textReveal != TextReveal::None && textReveal != TextReveal::Fade;
    return perCharacter || bandReveal != BandReveal::WithText || bandLeads(bandLeadDelay);
}

bool TelopStyle::needsCompositor() const
{
    return isAnimated() || bandImageName.has_value();
}
