/*
 * Stores the export settings as JSON and derives the frame size, the bit rates and a file size
 * estimate from them. The derived figures are worked out from the fields on each call, so they
 * follow a changed setting at once. The size estimate adds up the two bit rates; aspect and layout
 * have no part in it.
 */
#include "model/VideoExportOptions.h"

#include <cmath>
#include <limits>

VideoExportOptions VideoExportOptions::fromJson(const QJsonObject& obj)
{
    // Supplies the fallback for each key, so the defaults stay in the struct's member
    // initialisers.
    const VideoExportOptions d;
    VideoExportOptions o;
    o.aspect = json::optionalEnum(obj, QStringLiteral("aspect"), d.aspect);
    o.layout = json::optionalEnum(obj, QStringLiteral("layout"), d.layout);
    o.captions = json::optionalBool(obj, QStringLiteral("captions"), d.captions);
    o.resolution = json::optionalEnum(obj, QStringLiteral("resolution"), d.resolution);
    o.quality = json::optionalEnum(obj, QStringLiteral("quality"), d.quality);
    o.audio = json::optionalEnum(obj, QStringLiteral("audio"), d.audio);
    o.codec = json::optionalEnum(obj, QStringLiteral("codec"), d.codec);
    return o;
}

QJsonObject VideoExportOptions::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("aspect"), enumText(aspect));
    obj.insert(QStringLiteral("layout"), enumText(layout));
    obj.insert(QStringLiteral("captions"), captions);
    obj.insert(QStringLiteral("resolution"), enumText(resolution));
    obj.insert(QStringLiteral("quality"), enumText(quality));
    obj.insert(QStringLiteral("audio"), enumText(audio));
    obj.insert(QStringLiteral("codec"), enumText(codec));
    return obj;
}

// Picks the sides for P1080 by aspect, then scales both. Landscape at P720 gives 1280 x 720,
// portrait at P2160 gives 2160 x 3840.
QSizeF VideoExportOptions::exportRenderSize() const
{
    double baseW = 1920;
    double baseH = 1080;
    switch (aspect) {
    case Aspect::Landscape:
        break;
    case Aspect::Portrait:
        baseW = 1080;
        baseH = 1920;
        break;
    case Aspect::Square:
        baseW = 1080;
        baseH = 1080;
        break;
    }
    double scale = 1.0;
    switch (resolution) {
    case Resolution::P720:
        scale = 2.0 / 3.0;
        break;
    case Resolution::P1080:
        break;
    case Resolution::P2160:
        scale = 2.0;
        break;
    }
    // Encoders want even sides.
    const auto side = [scale](double base) {
        // Rounds before halving, because a product with 2/3 may fall just short of a whole number
        // and a plain cast would then lose a pixel.
        const qint64 rounded = static_cast<qint64>(std::round(base * scale));
        const qint64 even = (rounded / 2) * 2;
        // Keeps a side from dropping below 2.
        return static_cast<double>(even < 3 ? 2 : even);
    };
    return QSizeF(side(baseW), side(baseH));
}

// Multiplies a base rate for the resolution by factors for quality and codec. High quality at
// P2160 with HEVC gives 1.6 * 20,000,000 * 0.6 = 19,200,000.
qint64 VideoExportOptions::videoBitRate() const
{
    double q = 1.0;
    switch (quality) {
    case Quality::Light:
        q = 0.6;
        break;
    case Quality::Standard:
        break;
    case Quality::High:
        q = 1.6;
        break;
    }
    double b = 5'000'000;
    switch (resolution) {
    case Resolution::P720:
        b = 2'500'000;
        break;
    case Resolution::P1080:
        break;
    case Resolution::P2160:
        b = 20'000'000;
        break;
    }
    const double c = codec == Codec::Hevc ? 0.6 : 1.0;
    return static_cast<qint64>((q * b) * c);
}

qint64 VideoExportOptions::audioBitRate() const
{
    return audio == AudioQuality::High ? 256'000 : 128'000;
}

qint64 VideoExportOptions::estimatedFileSize(double durationSeconds) const
{
    const qint64 total = videoBitRate() + audioBitRate();
    // The factor 0.125 turns bits into bytes. With default settings, 60 seconds give 5,128,000 *
    // 60 / 8 = 38,460,000 bytes; container overhead is not counted.
    const double bytes = static_cast<double>(total) * durationSeconds * 0.125;
    if (!(bytes > 0)) // also NaN
        return 0;
    // 2^63 is the first double that no longer fits.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // Converting a double outside the range of qint64 is undefined behaviour, so both checks above
    // must come first.
    return static_cast<qint64>(bytes);
}
