#pragma once

#include "model/TelopStyle.h"
#include "model/VideoExportOptions.h"
#include "platform/QuiltraError.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QList>
#include <QString>

#include <functional>

// A silent portrait movie that shows a piece of audio: gradient, glow, bars moving
// with the loudness, a title, captions in the project's style and a progress line.
// Everything here is synchronous and runs on a worker over copies.
namespace Audiogram
{

// Loudness slices per second, shared by the levels and the renderer.
constexpr int kLevelsPerSecond = 50;

// One caption, shown for start ≤ t < start + duration (seconds of the audio).
struct AudiogramCaption {
    QString text;
    double start = 0;
    double duration = 0;
};

// What one movie shows; the colours are "#RRGGBB" strings.
struct AudiogramLook {
    VideoExportOptions::Aspect aspect = VideoExportOptions::Aspect::Portrait;
    QString title;
    TelopStyle captionStyle;
    QList<AudiogramCaption> captions; // in time order
    QString topColorHex = QStringLiteral("#0E3D25");
    QString bottomColorHex = QStringLiteral("#07240F");
    QString accentColorHex = QStringLiteral("#7FE8A6");
};

// QuiltraError of domain "Audiogram" with its code's text: 1 "音声が短すぎます",
// 2 (no text), 3 "映像の書き出しに失敗しました", 4 "合成に失敗しました",
// 6 "書き出しを開始できません", 7 "映像の書き込みに失敗しました",
// 8 "映像トラックを合成できません", 9 "合成を開始できません".
QuiltraError audiogramError(int code);

// Peak per slice of 1/levelsPerSecond s, over all channels, times 1.4 and at most 1;
// the last slice may be shorter. Throws the file's opening or reading error.
QList<float> audiogramLevels(const QString& path, int levelsPerSecond);

// "#RRGGBB" (the "#" optional) as an sRGB colour; anything unreadable is black.
QColor audiogramColor(const QString& hex, double alpha);

// The level shown at t seconds: slice floor(t × 50), held at the last one.
float levelAt(const QList<float>& levels, double t);

// The part of a w × h frame a caption may cover: 5 % in from the sides and the top,
// ending a gap above the progress line.
QRectF captionSafeArea(double w, double h);
// The progress line along the foot of the frame.
QRectF progressLineRect(double w, double h);

// One caption fitted to a frame: its picture (null when it cannot be drawn), the font
// size it was drawn at and where it goes. The style's size is kept when the caption
// fits the safe area; otherwise it shrinks until it does.
struct CaptionPlacement {
    QImage picture;
    double fontSize = 0;
    QRectF rect;
};
CaptionPlacement placeCaption(const QString& text, const TelopStyle& style, double w, double h);
// Where a picture of this size goes for the style: at its place, pushed inside the
// safe area.
QRectF captionRect(const QSizeF& picture, const TelopStyle& style, double w, double h);

// Draws frame index of the movie into a picture of the movie's size. captionCache maps
// a caption's text to its fitted picture, filled on first use.
void drawAudiogramFrame(QImage& image, double t, double duration, const QList<float>& levels,
    const AudiogramLook& look, QHash<QString, QImage>& captionCache);

// Writes the movie (H.264, MPEG-4) to output: max(1, floor(fps × duration)) frames.
// onProgress gets i / F at every 15th frame i. Throws the writer's errors, or
// audiogramError 7 when a frame cannot be drawn.
void renderAudiogram(const QString& output, int framesPerSecond, double width, double height,
    double duration, const QList<float>& levels, const AudiogramLook& look,
    const std::function<void(double)>& onProgress = {});

} // namespace Audiogram
