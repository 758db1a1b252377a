/*
 * Paints one lane per layer, plus one for a running take, and selects a layer on a click. Geometry
 * is not cached: paints and clicks compute it from the model, with laneRect() placing the row and
 * xOf() turning seconds into widths. A model change leads to refresh(), which fixes the height
 * from the row count before asking for a repaint, since laneRect() centres the rows in that
 * height.
 */
#include "library/StickerTimelineView.h"

#include "library/LiveWaveform.h"
#include "library/StickerKindLook.h"
#include "library/StickerPreviewPlayer.h"
#include "library/StickerStudioModel.h"
#include "ui/AppTheme.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

constexpr double kCornerRadius = 8;
constexpr double kMinimumBar = 28;
constexpr double kMinimumRecordingBar = 30;
constexpr int kSymbolSize = 11;

void fillRounded(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.fillPath(path, color);
}

} // namespace

StickerTimelineView::StickerTimelineView(StickerStudioModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("stickerTimeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_model, &StickerStudioModel::changed, this, &StickerTimelineView::refresh);
    refresh();
}

void StickerTimelineView::refresh()
{
    // An empty model still gets the height of one row.
    setFixedHeight(std::max(rowCount(), 1) * kRowHeight);
    update();
}

int StickerTimelineView::rowCount() const
{
    return int(m_model.layers().size()) + (m_model.recorder().isRecording() ? 1 : 0);
}

double StickerTimelineView::timelineWidth() const
{
    return std::max(0, width() - 2 * kSideInset);
}

double StickerTimelineView::xOf(double seconds) const
{
    // On a lane 400 wide and a timeline of 10 s, 2.5 s gives 100. The result is measured from the
    // lane's left edge, which callers add themselves.
    return seconds / std::max(m_model.timelineDuration(), 0.01) * timelineWidth();
}

QRectF StickerTimelineView::laneRect(int row) const
{
    // The lanes stand centred in the frame, 6 apart.
    const int rows = rowCount();
    // There is one gap fewer than there are rows. At the height set by refresh(), top comes to
    // half a gap, 3, for one row or more.
    const double stack = rows * kLaneHeight + std::max(rows - 1, 0) * (kRowHeight - kLaneHeight);
    const double top = (height() - stack) / 2;
    return QRectF(kSideInset, top + row * kRowHeight, timelineWidth(), kLaneHeight);
}

QRectF StickerTimelineView::barRect(int row) const
{
    const QRectF lane = laneRect(row);
    const QList<StickerLayer>& layers = m_model.layers();
    if (row < layers.size()) {
        const StickerLayer& layer = layers[row];
        // The minimum keeps short sounds visible: 0.2 s of 10 s on a lane 400 wide would be 8, but
        // is drawn 28 wide.
        const double w = std::max(xOf(layer.duration), kMinimumBar);
        return QRectF(lane.left() + xOf(layer.startTime), lane.top(), w, kLaneHeight);
    }
    // The row after the last layer is the take. Its bar starts 30 wide and grows once the elapsed
    // time gives more.
    const double start = m_model.recordingStart().value_or(0.0);
    const double w = std::max(xOf(m_model.recorder().elapsed()), kMinimumRecordingBar);
    return QRectF(lane.left() + xOf(start), lane.top(), w, kLaneHeight);
}

double StickerTimelineView::playheadX() const
{
    const StickerPreviewPlayer& preview = m_model.preview();
    // -1 means no playhead. A stopped preview keeps its clock, so the line stays visible after
    // playback and is hidden while a take runs.
    if (m_model.recorder().isRecording() || !(preview.isPlaying() || preview.currentTime() > 0))
        return -1;
    return kSideInset + xOf(preview.currentTime());
}

void StickerTimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int layers = int(m_model.layers().size());
    for (int row = 0; row < rowCount(); ++row) {
        fillRounded(painter, laneRect(row), colors::themeInsetFill());
        if (row < layers)
            paintLayer(painter, row);
        else
            paintRecording(painter, row);
    }
    // Drawn last, so the playhead crosses over the bars.
    const double x = playheadX();
    if (x >= 0)
        painter.fillRect(QRectF(x, 0, 2, height()), colors::brandCoral());
}

void StickerTimelineView::paintLayer(QPainter& painter, int row)
{
    const StickerLayer& layer = m_model.layers()[row];
    const StickerKindLook look = StickerKindLook::of(layer.kind);
    const QRectF bar = barRect(row);
    fillRounded(painter, bar, layer.isMuted ? colors::themeInk(20) : withOpacity(look.color, 90));
    if (m_model.selectedLayerID() == layer.id)
        glass::strokeInside(painter, bar, kCornerRadius, colors::themeInk(90), 2);

    const QColor ink = layer.isMuted ? colors::themeInk(40) : colors::themeBgBottom();
    const QRectF content = bar.adjusted(8, 0, -8, 0);
    const QPixmap symbol = symbols::pixmap(look.symbol, ink, kSymbolSize, devicePixelRatioF());
    double x = content.left();
    if (!symbol.isNull()) {
        painter.drawPixmap(QPointF(x, content.center().y() - kSymbolSize / 2.0), symbol);
        x += kSymbolSize + 5;
    }
    const QFont font = textFont(TextStyle::caption2, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    // A bar of the minimum 28 leaves 12 inside its margins, less than the 16 that symbol and gap
    // take; clamping gives the name a width of 0 rather than -4.
    const QRectF text(x, content.top(), std::max(0.0, content.right() - x), content.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(layer.name, Qt::ElideRight, int(text.width())));
}

void StickerTimelineView::paintRecording(QPainter& painter, int row)
{
    const QRectF bar = barRect(row);
    fillRounded(painter, bar, withOpacity(colors::brandCoral(), 20));
    LiveWaveform::paint(painter, bar.adjusted(5, 4, -5, -4), m_model.recorder().levels());
    const double y = bar.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::brandCoral());
    painter.drawEllipse(QPointF(bar.left() + 8 + 3.5, y), 3.5, 3.5);
    painter.setFont(textFont(TextStyle::caption2, QFont::Bold));
    painter.setPen(colors::brandBlush());
    // The text starts behind the dot: margin 8, diameter 7 and gap 5 put it 20 from the bar's left
    // edge.
    painter.drawText(QRectF(bar.left() + 8 + 7 + 5, bar.top(), bar.width(), bar.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("録音中"));
    glass::strokeInside(painter, bar, kCornerRadius, colors::brandCoral(), 1.5);
}

void StickerTimelineView::mousePressEvent(QMouseEvent* event)
{
    const QList<StickerLayer>& layers = m_model.layers();
    for (int row = 0; row < layers.size(); ++row) {
        // The whole lane takes the click, not just the bar, so a short sound is easy to hit. A
        // running take has no layer to select yet, so its row, like the gaps between lanes, falls
        // through to the base class.
        if (laneRect(row).contains(event->position())) {
            m_model.setSelectedLayerID(layers[row].id);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}
