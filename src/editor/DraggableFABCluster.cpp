#include "editor/DraggableFABCluster.h"

#include "audio/PlaybackEngine.h"
#include "editor/EditorFAB.h"
#include "editor/JogWheel.h"
#include "editor/ProjectViewModel.h"
#include "editor/Spring.h"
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
        if (m_dragging && onEnd)
            onEnd(event->globalPosition() - m_press);
        m_dragging = false;
    }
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
        kSecondsPerPoint, [this](double seconds) { m_model.nudgePlayhead(seconds); }, this);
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

    m_offset = QPointF(m_defaults.doubleValue(kFabXKey, 0), m_defaults.doubleValue(kFabYKey, 0));
    connect(&m_model.player(), &PlaybackEngine::isPlayingChanged, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::editorModeChanged, this, [this] { refresh(); });
    refresh();
}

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
    adjustSize();
    place();
}

void DraggableFABCluster::setEditorSize(QSize size)
{
    const bool first = !m_editorSize.isValid();
    const bool changed = size != m_editorSize;
    m_editorSize = size;
    if (changed && !first) {
        m_offset = clamped(m_offset, QSizeF(size));
        store();
    }
    place();
}

void DraggableFABCluster::setHomeLeft(int x)
{
    if (x == m_homeLeft)
        return;
    m_homeLeft = x;
    place();
}

void DraggableFABCluster::dragHandle(QPointF translation)
{
    m_drag = translation;
    place();
}

void DraggableFABCluster::endHandleDrag(QPointF translation)
{
    m_offset += translation;
    m_drag = QPointF();
    m_offset = clamped(m_offset, QSizeF(m_editorSize));
    store();
    place();
}

void DraggableFABCluster::resetPosition()
{
    m_spring->stop();
    m_spring->setStartValue(m_offset);
    m_spring->setEndValue(QPointF());
    m_defaults.setDouble(kFabXKey, 0);
    m_defaults.setDouble(kFabYKey, 0);
    m_spring->start();
}

void DraggableFABCluster::store()
{
    m_defaults.setDouble(kFabXKey, m_offset.x());
    m_defaults.setDouble(kFabYKey, m_offset.y());
}

void DraggableFABCluster::place()
{
    if (!m_editorSize.isValid())
        return;
    const QPointF home(m_homeLeft, m_editorSize.height() - kBottomInset - height());
    move((home + m_offset + m_drag).toPoint());
}
