#include "editor/EditorLanesView.h"

#include "audio/PlaybackEngine.h"
#include "editor/EditorLayout.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "ui/AppTheme.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Until the real lanes arrive: the recording's length as a bar with its markers
// and the playhead; a click seeks and plays there.
class PlayheadStrip final : public QWidget
{
public:
    PlayheadStrip(ProjectViewModel& model, const QString& caption, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_caption(caption)
    {
        setCursor(Qt::PointingHandCursor);
        connect(
            &model.player().clock(), &PlaybackClock::sourceTimeChanged, this, [this] { update(); });
        connect(&model.document(), &QuiltraDocument::projectChanged, this, [this] { update(); });
    }

protected:
    double length() const
    {
        double end = 0;
        for (const TranscriptBlock& b : m_model.document().project().blocks)
            end = std::max(end, b.end);
        return std::max(end, 1.0);
    }
    QRectF track() const { return QRectF(rect()).adjusted(8, 6, -8, -6); }

    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = track();
        QPainterPath body;
        body.addRoundedRect(r, 6, 6);
        p.fillPath(body, withOpacity(theme.ink, 5));
        p.setPen(withOpacity(theme.ink, 35));
        p.setFont(textFont(TextStyle::caption2));
        p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignTop, m_caption);
        const double total = length();
        for (const Marker& m : m_model.document().project().markers) {
            const double x = r.left() + r.width() * std::clamp(m.time / total, 0.0, 1.0);
            p.fillRect(QRectF(x, r.top(), 1.5, r.height()), withOpacity(theme.accentLight, 70));
        }
        const double now = m_model.player().clock().sourceTime();
        const double x = r.left() + r.width() * std::clamp(now / total, 0.0, 1.0);
        p.fillRect(QRectF(x - 1, r.top() - 2, 2, r.height() + 4), theme.accentBright);
        p.setPen(withOpacity(theme.ink, 60));
        p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignRight | Qt::AlignBottom,
            QStringLiteral("%1 s").arg(now, 0, 'f', 2));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const QRectF r = track();
        const double fraction
            = std::clamp((event->position().x() - r.left()) / r.width(), 0.0, 1.0);
        m_model.seekAndPlay(fraction * length());
    }

private:
    ProjectViewModel& m_model;
    QString m_caption;
};

QWidget* make(const EditorSlots::Factory& factory, ProjectViewModel& model, const QString& name,
    const QString& caption, QWidget* parent)
{
    QWidget* widget = factory ? factory(model, parent) : nullptr;
    if (!widget)
        widget = new PlayheadStrip(model, caption, parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

EditorLanesView::EditorLanesView(ProjectViewModel& model, const EditorSlots& slots, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waveform
        = make(slots.waveform, model, QStringLiteral("waveform"), QStringLiteral("波形"), this);
    m_waveform->setFixedHeight(EditorLayout::kWaveformHeight);
    column->addWidget(m_waveform);

    m_seekBarRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_seekBarRow);
    row->setContentsMargins(EditorLayout::kSeekBarPaddingH, 0, EditorLayout::kSeekBarPaddingH, 0);
    QWidget* seekBar = make(slots.seekBar, model, QStringLiteral("seekBar"),
        QStringLiteral("シークバー"), m_seekBarRow);
    if (!slots.seekBar)
        seekBar->setFixedHeight(36);
    row->addWidget(seekBar);
    column->addWidget(m_seekBarRow);

    m_bgm = make(slots.bgmLane, model, QStringLiteral("bgmLane"), QStringLiteral("BGM"), this);
    if (!slots.bgmLane)
        m_bgm->setFixedHeight(40);
    column->addWidget(m_bgm);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, withOpacity(AppTheme::current().ink, 10));
    m_divider->setPalette(palette);
    column->addWidget(m_divider);

    connect(&m_model.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    refresh();
}

void EditorLanesView::setCompact(bool compact)
{
    m_compact = compact;
    refresh();
}

bool EditorLanesView::showsWaveform() const
{
    return !m_waveform->isHidden();
}

bool EditorLanesView::showsSeekBar() const
{
    return !m_seekBarRow->isHidden();
}

bool EditorLanesView::showsMusicLane() const
{
    return !m_bgm->isHidden();
}

void EditorLanesView::refresh()
{
    const bool audio = m_model.primaryAudioPath().has_value();
    m_waveform->setVisible(audio && !m_compact);
    m_seekBarRow->setVisible(audio && m_compact);
    m_bgm->setVisible(audio);
    m_divider->setVisible(audio);
    setVisible(audio);
}
