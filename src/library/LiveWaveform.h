#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The level bars of the take being recorded: one rounded bar per meter value,
// all values of the take side by side, so the bars narrow as the take grows.
// Painted into whatever rectangle the caller gives. Main thread.
class LiveWaveform final
{
public:
    LiveWaveform() = delete;

    // The bars for a canvas of size: step = width / n, bar width max(1, 0.6 × step),
    // height max(1.5, level × height), centred vertically.
    static QList<QRectF> bars(const QSizeF& size, const QList<float>& levels);
    static void paint(QPainter& painter, const QRectF& rect, const QList<float>& levels);
};
