/*
 * Turns a project's video design into JSON and back, and answers two questions about a design in
 * memory: whether export must composite it, and which region belongs to a speaker. Reading fills a
 * fresh design key by key and falls back on the values of a default-constructed one. The
 * file-local helpers settle what an absent placement means and convert the older scale keys.
 * Writing uses only the current keys, so an older design that is read and written again comes out
 * in the newer form.
 */
#include "model/VideoDesign.h"

#include "model/Json.h"

#include <QJsonArray>

#include <algorithm>

namespace
{

// Allows a thousandth of the frame on each side, so x 0.0005 with w 0.9995 still counts as full.
// The negated form makes NaN count as full too, since every comparison with it is false.
bool isFullFrame(const NormRect& r)
{
    return !(r.x >= 0.001 || r.y >= 0.001 || r.w <= 0.999 || r.h <= 0.999);
}

template <typename T> QList<T> readList(const QJsonObject& obj, const QString& key)
{
    return json::requireObjects<T, QList<T>>(json::optionalArray(obj, key), key);
}

// An absent key gives a default LayerPlacement, while a key that is present has to pass
// requireObject.
LayerPlacement readPlacement(const QJsonObject& obj, const QString& key)
{
    return json::isAbsent(obj, key) ? LayerPlacement()
                                    : LayerPlacement::fromJson(json::requireObject(obj, key));
}

// Designs from before free placement kept a uniform scale of the centred video.
LayerPlacement readVideoPlacement(const QJsonObject& obj)
{
    const QString videoKey = QStringLiteral("video");
    // The newer key wins: the older keys are looked at only when "video" is absent.
    if (!json::isAbsent(obj, videoKey))
        return LayerPlacement::fromJson(json::requireObject(obj, videoKey));
    const auto scale = json::optionalDoubleIfPresent(obj, QStringLiteral("videoScale"));
    if (!scale)
        return LayerPlacement();
    // The scale is held within 0.4 and 1, and half of what remains goes on each side to centre the
    // video. A scale of 0.5 gives the rectangle 0.25, 0.25, 0.5, 0.5, while 0.2 is raised to 0.4
    // and gives 0.3, 0.3, 0.4, 0.4.
    const double s = std::min(1.0, std::max(0.4, *scale));
    LayerPlacement p;
    p.dest = { (1 - s) * 0.5, (1 - s) * 0.5, s, s };
    // The older radius is read only together with an older scale; without "videoScale" the
    // function has already returned a default placement.
    p.cornerRadius = json::lenientDouble(obj, QStringLiteral("videoCornerRadius"), 0);
    return p;
}

} // namespace

VideoDesign VideoDesign::fromJson(const QJsonObject& obj)
{
    using namespace json;
    // Stays untouched as the source of fallback values, so the defaults are kept in one place, the
    // member initialisers of the struct.
    const VideoDesign d;
    VideoDesign v;
    v.backgroundImageName = optionalStringIfPresent(obj, QStringLiteral("backgroundImageName"));
    v.frameImageName = optionalStringIfPresent(obj, QStringLiteral("frameImageName"));
    v.video = readVideoPlacement(obj);
    v.background = readPlacement(obj, QStringLiteral("background"));
    v.frame = readPlacement(obj, QStringLiteral("frame"));
    v.foregroundItems = readList<OverlayItem>(obj, QStringLiteral("foregroundItems"));
    v.videoOverlays = readList<VideoOverlay>(obj, QStringLiteral("videoOverlays"));
    const QString telopKey = QStringLiteral("telop");
    // Without the key, the style keeps the value it got when v was constructed. The same holds for
    // the topic title below.
    if (!isAbsent(obj, telopKey))
        v.telop = TelopStyle::fromJson(requireObject(obj, telopKey));
    const QString topicKey = QStringLiteral("topicTitle");
    if (!isAbsent(obj, topicKey))
        v.topicTitle = TopicTitleStyle::fromJson(requireObject(obj, topicKey));
    v.focusRegions = readList<FocusRegion>(obj, QStringLiteral("focusRegions"));
    v.focusMode = optionalEnum(obj, QStringLiteral("focusMode"), d.focusMode);
    v.focusTransition = optionalEnum(obj, QStringLiteral("focusTransition"), d.focusTransition);
    const QString wordsKey = QStringLiteral("emphasisWords");
    for (const QJsonValue& word : optionalArray(obj, wordsKey)) {
        // QJsonValue::toString gives a null string for other types, so without this check a number
        // in the list would become an empty emphasis word. One bad element ends the whole read
        // with an exception.
        if (word.type() != QJsonValue::String)
            throw DecodingError(wordsKey, QStringLiteral("element is not a string"));
        // Order and duplicates are kept as they stand in the array.
        v.emphasisWords.append(word.toString());
    }
    v.emphasisColorHex
        = optionalString(obj, QStringLiteral("emphasisColorHex"), d.emphasisColorHex);
    v.emphasisMarker = optionalBool(obj, QStringLiteral("emphasisMarker"), d.emphasisMarker);
    v.emphasisMarkerColorHex
        = optionalString(obj, QStringLiteral("emphasisMarkerColorHex"), d.emphasisMarkerColorHex);
    v.emphasisMarkerGradient
        = optionalBool(obj, QStringLiteral("emphasisMarkerGradient"), d.emphasisMarkerGradient);
    v.emphasisMarkerColor2Hex
        = optionalString(obj, QStringLiteral("emphasisMarkerColor2Hex"), d.emphasisMarkerColor2Hex);
    v.emphasisScale = optionalDouble(obj, QStringLiteral("emphasisScale"), d.emphasisScale);
    v.emphasisBold = optionalBool(obj, QStringLiteral("emphasisBold"), d.emphasisBold);
    v.emphasisMotion = optionalEnum(obj, QStringLiteral("emphasisMotion"), d.emphasisMotion);
    return v;
}

// Fields are written even when they hold their default, so a saved design keeps its look if a
// default is changed later. Only the two image names can be left out.
QJsonObject VideoDesign::toJson() const
{
    QJsonObject obj;
    const auto put = [&obj](const char* key, const QJsonValue& value) {
        obj.insert(QLatin1String(key), value);
    };
    // Tests for presence, not for content: an unset name leaves the key out, while an empty name
    // is written as an empty string.
    if (backgroundImageName)
        put("backgroundImageName", *backgroundImageName);
    if (frameImageName)
        put("frameImageName", *frameImageName);
    put("video", video.toJson());
    put("background", background.toJson());
    put("frame", frame.toJson());
    put("foregroundItems", json::writeObjects(foregroundItems));
    put("videoOverlays", json::writeObjects(videoOverlays));
    put("telop", telop.toJson());
    put("topicTitle", topicTitle.toJson());
    put("focusRegions", json::writeObjects(focusRegions));
    put("focusMode", enumText(focusMode));
    put("focusTransition", enumText(focusTransition));
    put("emphasisWords", QJsonArray::fromStringList(emphasisWords));
    put("emphasisColorHex", emphasisColorHex);
    put("emphasisMarker", emphasisMarker);
    put("emphasisMarkerColorHex", emphasisMarkerColorHex);
    put("emphasisMarkerGradient", emphasisMarkerGradient);
    put("emphasisMarkerColor2Hex", emphasisMarkerColor2Hex);
    const QString scaleKey = QStringLiteral("emphasisScale");
    put("emphasisScale", json::number(emphasisScale, scaleKey));
    put("emphasisBold", emphasisBold);
    put("emphasisMotion", enumText(emphasisMotion));
    return obj;
}

// Returns at the first thing found that alters the picture. The placements of the background and
// the frame are not looked at, because they matter only with an image, and an image has already
// decided the answer. The emphasis fields are left out as well.
bool VideoDesign::needsCompositing() const
{
    // An empty image name still counts: the export must look for the file.
    if (backgroundImageName || frameImageName)
        return true;
    // Cropping the source and shrinking its target each suffice. An older scale of 0.8 gives a
    // target 0.8 wide and so needs compositing; a scale of 1 fills the frame and does not.
    if (!isFullFrame(video.crop) || !isFullFrame(video.dest))
        return true;
    if (video.cornerRadius >= 0.001 || video.contain)
        return true;
    if (topicTitle.enabled)
        return true;
    // Presence alone counts, so even a wipe with opacity 0 leads to compositing.
    if (!foregroundItems.isEmpty() || !videoOverlays.isEmpty())
        return true;
    // Regions take effect here only in Auto mode, and Auto without regions leaves the picture as
    // it is.
    return focusMode == FocusMode::Auto && !focusRegions.isEmpty();
}

// Compares names exactly, including case, and returns a copy of the region. It does not consult
// focusMode, so callers must check the mode themselves where it matters.
std::optional<FocusRegion> VideoDesign::focusRegion(const std::optional<QString>& speaker) const
{
    // Without this check an empty name could match a region whose own speaker is empty.
    if (!speaker || speaker->isEmpty())
        return std::nullopt;
    for (const FocusRegion& region : focusRegions) {
        if (region.speaker == speaker)
            return region;
    }
    return std::nullopt;
}
