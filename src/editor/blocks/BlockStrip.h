#pragma once

#include "model/TranscriptBlock.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class PlaybackClock;
class QPainter;

// What a speech row hands its waveform strip.
struct BlockStripInput {
    TranscriptBlock block;
    QString audioPath;
    PlaybackClock* clock = nullptr;
    bool isCurrent = false;
    std::optional<double> prevEnd;
    std::optional<double> nextStart;
};

// The waveform strip of the speech rows, one object for every row of a list: the
// list paints it into each row's 200-wide strip rectangle and hands it the pointer
// while a press inside the rectangle is held. A trim it proposes goes to onTrim
// (exactly one edge given). Main thread.
class BlockStrip
{
public:
    using TrimCallback
        = std::function<void(std::optional<double> start, std::optional<double> end)>;

    virtual ~BlockStrip() = default;
    virtual void paint(QPainter& painter, const QRectF& rect, const BlockStripInput& input) = 0;
    // A press inside rect; true when the strip takes the gesture.
    virtual bool press(
        const QRectF& rect, const BlockStripInput& input, QPointF position, TrimCallback onTrim)
    {
        (void)rect;
        (void)input;
        (void)position;
        (void)onTrim;
        return false;
    }
    // Whether position (over rect) is on a handle: the list shows the resize cursor.
    virtual bool isHandleAt(const QRectF& rect, const BlockStripInput& input, QPointF position)
    {
        (void)rect;
        (void)input;
        (void)position;
        return false;
    }
    virtual void move(QPointF position) { (void)position; }
    virtual void release(QPointF position) { (void)position; }
    // Set by the list: repaints the row of a block (loaded peaks, a moving handle).
    std::function<void(const QString& blockID)> requestRepaint;
};

// Until the waveform strip exists: a quiet inset strip.
class PlaceholderBlockStrip final : public BlockStrip
{
public:
    void paint(QPainter& painter, const QRectF& rect, const BlockStripInput& input) override;
};
