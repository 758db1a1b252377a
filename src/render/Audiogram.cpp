#include "render/Audiogram.h"

#include "platform/AudioFileReader.h"
#include "platform/media/MovieWriter.h"
#include "render/CaptionRenderer.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Audiogram
{

namespace
{

constexpr qint64 kReadFrames = 65536;
constexpr int kProgressEvery = 15;
// Captions keep this fraction of the frame clear at the sides and the top, and this
// fraction of its height above the progress line.
constexpr double kCaptionMargin = 0.05;
constexpr double kCaptionGapAboveLine = 0.015;
constexpr int kFitAttempts = 12;
constexpr double kMinCaptionFontPixels = 8;

QString errorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("音声が短すぎます");
    case 3:
        return QStringLiteral("映像の書き出しに失敗しました");
    case 4:
        return QStringLiteral("合成に失敗しました");
    case 6:
        return QStringLiteral("書き出しを開始できません");
    case 7:
        return QStringLiteral("映像の書き込みに失敗しました");
    case 8:
        return QStringLiteral("映像トラックを合成できません");
    case 9:
        return QStringLiteral("合成を開始できません");
    default:
        return QString();
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The background never changes within a movie: drawn once, copied per frame.
QImage backgroundImage(int w, int h, const AudiogramLook& look)
{
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, audiogramColor(look.topColorHex, 1));
    gradient.setColorAt(1, audiogramColor(look.bottomColorHex, 1));
    p.fillRect(QRectF(0, 0, w, h), gradient);
    return image;
}

} // namespace

QuiltraError audiogramError(int code)
{
    return QuiltraError(QStringLiteral("Audiogram"), code, errorText(code));
}

QList<float> audiogramLevels(const QString& path, int levelsPerSecond)
{
    AudioFileReader reader(path);
    const double rate = reader.sampleRate();
    if (!(rate > 0) || levelsPerSecond <= 0)
        return {};
    const qint64 window = std::max<qint64>(1, qint64(rate) / levelsPerSecond);
    const int channels = reader.channelCount();
    std::vector<std::vector<float>> buffers(
        size_t(std::max(channels, 1)), std::vector<float>(size_t(kReadFrames)));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());

    QList<float> levels;
    float peak = 0;
    qint64 count = 0;
    while (reader.position() < reader.frameCount()) {
        const qint64 got = reader.read(pointers.data(), kReadFrames);
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            float m = 0;
            for (int c = 0; c < channels; ++c)
                m = std::max(m, std::abs(buffers[size_t(c)][size_t(i)]));
            peak = std::max(peak, m);
            if (++count == window) {
                levels.append(std::min(1.0f, peak * 1.4f));
                peak = 0;
                count = 0;
            }
        }
    }
    if (count > 0)
        levels.append(std::min(1.0f, peak * 1.4f));
    return levels;
}

QColor audiogramColor(const QString& hex, double alpha)
{
    const QString digits = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    quint64 value = 0;
    bool ok = !digits.isEmpty();
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0 || value > (~quint64(0) >> 4)) {
            ok = false;
            break;
        }
        value = value * 16 + quint64(d);
    }
    if (!ok)
        value = 0;
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255.0f,
        float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f,
        float(std::clamp(alpha, 0.0, 1.0)));
}

float levelAt(const QList<float>& levels, double t)
{
    if (levels.isEmpty())
        return 0;
    if (levels.size() == 1)
        return levels.first();
    const double slice = std::floor(t * kLevelsPerSecond);
    const qsizetype index = slice <= 0       ? 0
        : slice >= double(levels.size() - 1) ? levels.size() - 1
                                             : qsizetype(slice);
    return levels[index];
}

void drawAudiogramFrame(QImage& image, double t, double duration, const QList<float>& levels,
    const AudiogramLook& look, QHash<QString, QImage>& captionCache)
{
    const double w = image.width();
    const double h = image.height();
    const double level = levelAt(levels, t);
    const QColor accent = audiogramColor(look.accentColorHex, 1);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Glow.
    QRadialGradient glow(QPointF(w * 0.5, h * 0.5), std::min(w, h) * 0.45);
    glow.setColorAt(0, audiogramColor(look.accentColorHex, 0.1 + 0.16 * level));
    glow.setColorAt(1, audiogramColor(look.accentColorHex, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    // Bars: neighbours differ and ripple over time even at a constant level.
    const int bars = look.aspect == VideoExportOptions::Aspect::Portrait ? 40 : 56;
    const double amplitude = level * h * (look.title.isEmpty() ? 0.34 : 0.28);
    const double span = w * 0.86;
    const double slot = span / bars;
    const double barWidth = slot * 0.55;
    const double x0 = (w - span) * 0.5 + slot * 0.5;
    const double cy = h * 0.5;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int k = 0; k < bars; ++k) {
        const double wobble = std::abs(std::sin(k * 0.7 + t * 6)) * 0.65 + 0.35;
        const double barHeight = std::max(barWidth, barWidth + amplitude * wobble);
        path.addRoundedRect(
            QRectF(x0 + slot * k - barWidth * 0.5, cy - barHeight * 0.5, barWidth, barHeight),
            barWidth * 0.5, barWidth * 0.5);
    }
    p.fillPath(path, accent);

    if (!look.title.isEmpty()) {
        QFont font;
        font.setPixelSize(std::max(1, int(std::lround(h * 0.045))));
        font.setWeight(QFont::Black);
        p.setFont(font);
        p.setPen(audiogramColor(QStringLiteral("#FFFFFF"), 1));
        const QRectF box(w * 0.08, h * 0.1, w * 0.84, h * 0.16);
        const QString shown
            = QFontMetricsF(font).elidedText(look.title, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    }

    for (const AudiogramCaption& caption : look.captions) {
        if (!(caption.start <= t && t < caption.start + caption.duration))
            continue;
        auto cached = captionCache.constFind(caption.text);
        QImage picture;
        if (cached != captionCache.constEnd()) {
            picture = *cached;
        } else {
            picture = placeCaption(caption.text, look.captionStyle, w, h).picture;
            if (!picture.isNull())
                captionCache.insert(caption.text, picture);
        }
        if (!picture.isNull())
            p.drawImage(captionRect(picture.size(), look.captionStyle, w, h), picture);
        break; // the earliest caption that covers t wins
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    const double done = duration > 0 ? std::min(1.0, t / duration) : 1.0;
    const QRectF line = progressLineRect(w, h);
    p.fillRect(line, audiogramColor("#FFFFFF", 0.18));
    p.fillRect(QRectF(line.topLeft(), QSizeF(line.width() * done, line.height())), accent);
}

QRectF progressLineRect(double w, double h)
{
    return QRectF(w * 0.08, h * 0.93, w * 0.84, 4);
}

QRectF captionSafeArea(double w, double h)
{
    const double bottom = progressLineRect(w, h).top() - h * kCaptionGapAboveLine;
    return QRectF(
        QPointF(w * kCaptionMargin, h * kCaptionMargin), QPointF(w * (1 - kCaptionMargin), bottom));
}

QRectF captionRect(const QSizeF& picture, const TelopStyle& style, double w, double h)
{
    double centreX = w * 0.5;
    double fraction = 0.88;
    if (style.customPos) {
        centreX = w * std::clamp(style.posX, 0.0, 1.0);
        fraction = std::clamp(style.posY, 0.0, 1.0);
    } else if (style.position == TelopStyle::Position::Top) {
        fraction = 0.12;
    } else if (style.position == TelopStyle::Position::Center) {
        fraction = 0.5;
    }
    const QRectF safe = captionSafeArea(w, h);
    const double x = std::clamp(centreX - picture.width() * 0.5, safe.left(),
        std::max(safe.left(), safe.right() - picture.width()));
    const double y = std::clamp(fraction * h - picture.height() * 0.5, safe.top(),
        std::max(safe.top(), safe.bottom() - picture.height()));
    return QRectF(QPointF(x, y), picture);
}

CaptionPlacement placeCaption(const QString& text, const TelopStyle& style, double w, double h)
{
    const QRectF safe = captionSafeArea(w, h);
    const auto fits = [&](const QImage& image) {
        return image.width() <= safe.width() && image.height() <= safe.height();
    };
    // Lines rewrap at each size, so the fit is found in a few steps rather than at once.
    double fontSize = h * style.fontScale;
    QImage picture;
    for (int attempt = 0; attempt < kFitAttempts; ++attempt) {
        picture = CaptionRenderer::renderImage(
            text, style, std::nullopt, QImage(), fontSize, safe.width());
        if (picture.isNull() || fits(picture))
            break;
        const double ratio
            = std::min(safe.width() / picture.width(), std::sqrt(safe.height() / picture.height()));
        const double next = fontSize * std::min(0.95, ratio);
        if (next < kMinCaptionFontPixels)
            break;
        fontSize = next;
    }
    // Whatever still does not fit (a vertical caption of a whole paragraph) is scaled.
    if (!picture.isNull() && !fits(picture)) {
        const double scale
            = std::min(safe.width() / picture.width(), safe.height() / picture.height());
        picture = picture.scaled(
            int(safe.width()), int(safe.height()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fontSize *= scale;
    }
    CaptionPlacement out;
    out.picture = picture;
    out.fontSize = fontSize;
    if (!picture.isNull())
        out.rect = captionRect(picture.size(), style, w, h);
    return out;
}

void renderAudiogram(const QString& output, int framesPerSecond, double width, double height,
    double duration, const QList<float>& levels, const AudiogramLook& look,
    const std::function<void(double)>& onProgress)
{
    QFile::remove(output);
    media::MovieSettings settings;
    settings.width = int(width) & ~1;
    settings.height = int(height) & ~1;
    settings.framesPerSecond = framesPerSecond;
    settings.videoBitRate = 5'000'000;
    settings.keyFrameInterval = framesPerSecond * 2;
    media::MovieWriter writer(output, settings);

    const qint64 frames = std::max<qint64>(1, qint64(std::floor(framesPerSecond * duration)));
    const QImage background = backgroundImage(settings.width, settings.height, look);
    if (background.isNull())
        throw audiogramError(7);
    QHash<QString, QImage> captionCache;
    QImage frame;
    for (qint64 i = 0; i < frames; ++i) {
        // A fresh copy of the background each frame (the writer holds no reference).
        frame = background.copy();
        if (frame.isNull())
            throw audiogramError(7);
        drawAudiogramFrame(
            frame, double(i) / framesPerSecond, duration, levels, look, captionCache);
        writer.writeVideo(frame);
        if (onProgress && i % kProgressEvery == 0)
            onProgress(double(i) / double(frames));
    }
    writer.finish();
}

} // namespace Audiogram
