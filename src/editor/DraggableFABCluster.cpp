/*
 * Floats the playback buttons and the jog wheel over the editor and lets the user move them. The
 * position is an offset from home: a drag adds a live translation, its end folds that into the
 * clamped and stored offset, and a spring animation leads the offset back to zero. Every move of
 * the widget goes through place() and shownAt(), which fit the offset into the current area
 * without changing it. The shown place can therefore differ from the offset, and startMoving()
 * reconciles the two before a new move. The jog wheel keeps a position of its own, so marker snaps
 * do not hold up a slow turn.
 */
#include "editor/DraggableFABCluster.h"

#include "audio/PlaybackEngine.h"
#include "editor/EditorFAB.h"
#include "editor/JogWheel.h"
#include "editor/PlayheadEdits.h"
#include "editor/ProjectViewModel.h"
#include "editor/Spring.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace
{

// The capsule above the buttons that moves the cluster.
class DragHandle final : public QWidget
{
public:
    // Both callbacks get the whole translation since the press, not the step since the last event.
    std::function<void(QPointF)> onDrag;
    std::function<void(QPointF)> onEnd;
    std::function<void()> onDoubleClick;

    explicit DragHandle(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(52, 26);
        setCursor(Qt::SizeAllCursor);
        setToolTip(QStringLiteral("ドラッグで移動 / ダブルタップで元の位置へ"));
        setAccessibleName(QStringLiteral("再生コントロールの位置を移動"));
        setAccessibleDescription(QStringLiteral("ダブルタップで元の位置へ戻します"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, theme.cardFill);
        p.setPen(QPen(withOpacity(theme.ink, 14), 1));
        p.drawPath(capsule);
        const QPixmap icon
            = symbols::pixmap(QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
                withOpacity(theme.ink, 55), 12, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 12) / 2.0, (height() - 12) / 2.0), icon);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates are needed because the handle moves along with the cluster; local
        // ones would shift under the pointer during the drag.
        m_press = event->globalPosition();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging && onDrag)
            onDrag(event->globalPosition() - m_press);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A plain click ends here too, with a translation near zero and no onDrag before it.
        if (m_dragging && onEnd)
            onEnd(event->globalPosition() - m_press);
        m_dragging = false;
    }
    // Does not call the base class, which would treat the double click as another press. With
    // m_dragging false the release that follows sends no onEnd, which would stop the way home just
    // started.
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        m_dragging = false;
        if (onDoubleClick)
            onDoubleClick();
    }

private:
    QPointF m_press;
    bool m_dragging = false;
};

} // namespace

DraggableFABCluster::DraggableFABCluster(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_defaults(model.defaults())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    m_column = column;
    column->setSpacing(8);
    auto* handle = new DragHandle(this);
    m_handle = handle;
    m_fab = new EditorFAB(
        { [this] { m_model.togglePlayback(); }, [this] { m_model.splitAtPlayhead(); },
            [this] { m_model.addMarkerAtPlayhead(); } },
        this);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    column->addWidget(m_fab, 0, Qt::AlignHCenter);
    row->addLayout(column);
    m_jog = new JogWheel(
        kSecondsPerPoint, [this](double seconds) { scrub(seconds); }, this);
    // Forgetting the position makes the next drag start from the playhead.
    connect(m_jog, &JogWheel::dragEnded, this, [this] { m_jogAt.reset(); });
    row->addWidget(m_jog, 0, Qt::AlignBottom);
    handle->onDrag = [this](QPointF t) { dragHandle(t); };
    handle->onEnd = [this](QPointF t) { endHandleDrag(t); };
    handle->onDoubleClick = [this] { resetPosition(); };

    m_spring = new QVariantAnimation(this);
    m_spring->setDuration(spring::kSpringMs);
    m_spring->setEasingCurve(spring::curve());
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toPointF();
        place();
    });
    // While the last value is placed the animation still counts as running. By now it has stopped,
    // so placing again moves the cluster to its side. A stop() midway does not emit finished.
    connect(m_spring, &QVariantAnimation::finished, this, [this] {
        place();
        Q_EMIT rested();
    });

    m_offset = QPointF(m_defaults.doubleValue(kFabXKey, 0), m_defaults.doubleValue(kFabYKey, 0));
    connect(&m_model.player(), &PlaybackEngine::isPlayingChanged, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::editorModeChanged, this, [this] { refresh(); });
    refresh();
}

// Offsets count from home, with negative y going up. In an editor of 1000 by 700, x is limited to
// 0..904 and y to -480..20. In a small editor the limits shrink to 0 instead of crossing.
QPointF DraggableFABCluster::clamped(QPointF offset, QSizeF editor)
{
    const double w = editor.width();
    const double h = editor.height();
    if (!(w > 0 && h > 0))
        return offset;
    const double x = std::min(std::max(w - 96, 0.0), std::max(offset.x(), 0.0));
    const double y = std::min(20.0, std::max(offset.y(), -std::max(h - 220, 0.0)));
    return { x, y };
}

void DraggableFABCluster::refresh()
{
    m_fab->setPlaying(m_model.player().isPlaying());
    m_fab->setShowEditActions(m_model.editorMode() == ProjectViewModel::EditorMode::blocks);
    // The inner column keeps its old size until told: a part shown or hidden changes it.
    m_column->invalidate();
    layout()->invalidate();
    // The size must be settled before placing, since home() and shownAt() use the widget's width
    // and height.
    adjustSize();
    place();
}

void DraggableFABCluster::scrub(double seconds)
{
    // Each step counts from where the drag has got to, not from a marker that caught
    // the playhead: steps of a slow drag are shorter than the snap distance, so they
    // would never leave the marker.
    const double now = m_model.player().clock().sourceTime();
    // The exact comparison is intended: m_jogShown was read from the same clock, so any difference
    // means the playhead has moved since the last step.
    if (!m_jogAt || now != m_jogShown)
        m_jogAt = now; // a new drag, or the playhead was moved meanwhile
    // Clamping the kept position stops a turn past either end from building up an overshoot that
    // would have to be turned back.
    m_jogAt
        = std::clamp(*m_jogAt + seconds, 0.0, playheadLimit(m_model.document().project().blocks));
    // The nudge is relative to the playhead. If a marker holds it at 10.0 while the drag has got
    // to 10.03, a step of 0.03 nudges by 0.06, so the distance grows until it leaves the marker.
    m_model.nudgePlayhead(*m_jogAt - now);
    m_jogShown = m_model.player().clock().sourceTime();
}

void DraggableFABCluster::setEditorSize(QSize size)
{
    const bool first = !m_editorSize.isValid();
    const bool changed = size != m_editorSize;
    m_editorSize = size;
    // The first size leaves the stored offset alone. Later, narrowing from 1000 to 600 turns an x
    // of 900 into 504, and that is stored.
    if (changed && !first) {
        m_offset = clamped(m_offset, QSizeF(size));
        store();
    }
    place();
}

void DraggableFABCluster::setArea(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    place();
}

void DraggableFABCluster::setDocked(bool docked)
{
    if (docked == m_docked)
        return;
    m_docked = docked;
    m_handle->setVisible(!docked);
    refresh();
}

void DraggableFABCluster::setJogShown(bool shown)
{
    // Asks the wheel's own hidden flag, which is right even while the cluster is not on screen.
    if (shown == !m_jog->isHidden())
        return;
    m_jog->setVisible(shown);
    refresh();
}

// Uses the wheel's size hint, so the result is the same while the wheel is folded away.
int DraggableFABCluster::fullWidth() const
{
    return std::max(m_handle->width(), m_fab->sizeHint().width()) + layout()->spacing()
        + m_jog->sizeHint().width();
}

void DraggableFABCluster::dragHandle(QPointF translation)
{
    if (!m_dragging)
        startMoving();
    // Replaces the previous value rather than adding to it, because the translation already covers
    // the whole drag.
    m_drag = translation;
    place();
}

void DraggableFABCluster::endHandleDrag(QPointF translation)
{
    if (!m_dragging)
        startMoving();
    // Cleared before place(), so that shownAt() sees the cluster at rest and moves it to a side.
    // What is stored is the clamped drop point, not that side.
    m_dragging = false;
    m_offset += translation;
    m_drag = QPointF();
    m_offset = clamped(m_offset, QSizeF(m_editorSize));
    store();
    place();
    Q_EMIT rested();
}

void DraggableFABCluster::resetPosition()
{
    // Stops a spring that is still running and takes the shown place as the start. It also sets
    // m_dragging, which is cleared again because no pointer drag is under way.
    startMoving();
    m_dragging = false;
    m_spring->setStartValue(m_offset);
    m_spring->setEndValue(QPointF());
    // Home is stored at once and does not wait for the animation to end.
    m_defaults.setDouble(kFabXKey, 0);
    m_defaults.setDouble(kFabYKey, 0);
    m_spring->start();
}

bool DraggableFABCluster::isMoving() const
{
    return m_dragging || m_spring->state() == QAbstractAnimation::Running;
}

void DraggableFABCluster::startMoving()
{
    // A move starts from where the cluster shows, not from the side it was put to.
    const QPoint shown = pos();
    m_spring->stop();
    // Example: with home at x 18 and an offset of 500, the cluster may rest at the trailing side
    // at 800. The offset becomes 782; without this the first move would jump to 518. A docked
    // place does not depend on the offset, so nothing is taken from it.
    if (m_editorSize.isValid() && !m_area.isEmpty() && !m_docked)
        m_offset = QPointF(shown - home());
    m_dragging = true;
}

void DraggableFABCluster::store()
{
    m_defaults.setDouble(kFabXKey, m_offset.x());
    m_defaults.setDouble(kFabYKey, m_offset.y());
}

QPoint DraggableFABCluster::home() const
{
    if (m_area.isEmpty())
        return { kLeadingInset, m_editorSize.height() - kBottomInset - height() };
    // QRect::bottom() is the last row inside the area, hence the + 1.
    return { m_area.left() + kLeadingInset, m_area.bottom() + 1 - kBottomInset - height() };
}

QPoint DraggableFABCluster::shownAt(QPointF offset) const
{
    if (m_docked && !m_area.isEmpty())
        return { m_area.left() + kLeadingInset, m_area.top() + (m_area.height() - height()) / 2 };
    QPoint at = home() + offset.toPoint();
    if (m_area.isEmpty())
        return at;
    // At rest it keeps to the nearer side of the area, where what lies beneath can make
    // room for it with a narrow band; while it moves it follows the pointer.
    const int leading = m_area.left() + kLeadingInset;
    // Example: for an area from 0 to 1000 and a cluster 300 wide, leading is 18 and trailing 682.
    // At x 300 its middle, 450, lies left of the centre and it goes to 18; at x 400 it goes to
    // 682. In an area too narrow for both, trailing falls back to leading.
    const int trailing = std::max(leading, m_area.right() + 1 - kLeadingInset - width());
    if (!isMoving())
        at.setX(at.x() + width() / 2 < m_area.center().x() ? leading : trailing);
    // If the cluster is wider than the area, the left edge wins and the right side sticks out.
    at.setX(std::max(m_area.left(), std::min(at.x(), m_area.right() + 1 - width())));
    // An area lower than the cluster keeps its foot: the buttons stay reachable there.
    at.setY(std::min(std::max(m_area.top(), at.y()), m_area.bottom() + 1 - height()));
    return at;
}

void DraggableFABCluster::place()
{
    // Until the editor's size is known there is no home to measure from.
    if (!m_editorSize.isValid())
        return;
    move(shownAt(m_offset + m_drag));
}
