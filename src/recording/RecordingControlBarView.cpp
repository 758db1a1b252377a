#include "recording/RecordingControlBarView.h"

#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace
{

QString prominentStyle(const QColor& tint)
{
    return QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                          " border-radius: 10px; padding: 2px 8px; }"
                          "QPushButton:pressed { background: %2; }")
        .arg(tint.name(), tint.darker(120).name());
}

QPixmap dot(const QColor& color, qreal ratio)
{
    QPixmap pixmap(QSize(19, 19) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor glow = color;
    glow.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(9.5, 9.5), 9, 9);
    p.setBrush(color);
    p.drawEllipse(QPointF(9.5, 9.5), 4.5, 4.5);
    return pixmap;
}

} // namespace

RecordingControlBarView::RecordingControlBarView(RecordingEngine& recorder, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14 + 12, 10, 14 + 12, 10 + 12);
    row->setSpacing(12);
    const QFont labelFont = textFont(TextStyle::title3, QFont::DemiBold);

    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setFont(labelFont);
    m_stop->setStyleSheet(prominentStyle(colors::brandRed()));
    m_stop->setIconSize(QSize(20, 20));
    connect(m_stop, &QPushButton::clicked, this, &RecordingControlBarView::stopRequested);
    row->addWidget(m_stop);

    m_pause = new QPushButton(this);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    m_pause->setFont(labelFont);
    m_pause->setIconSize(QSize(20, 20));
    connect(m_pause, &QPushButton::clicked, this, &RecordingControlBarView::pauseRequested);
    row->addWidget(m_pause);

    m_status = new QWidget(this);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_indicator = new QLabel(m_status);
    status->addWidget(m_indicator);
    m_elapsed = new QLabel(m_status);
    m_elapsed->setTextFormat(Qt::PlainText);
    QFont heavy = textFont(TextStyle::title2, QFont::ExtraBold);
    heavy.setStyleHint(QFont::Monospace);
    heavy.setFamilies({ QStringLiteral("monospace") });
    m_elapsed->setFont(heavy);
    status->addWidget(m_elapsed);
    m_pausedWord = new QLabel(QStringLiteral("一時停止中"), m_status);
    m_pausedWord->setFont(textFont(TextStyle::caption, QFont::Bold));
    m_pausedWord->setStyleSheet(QStringLiteral("color: %1;").arg(colors::brandSand().name()));
    status->addWidget(m_pausedWord);
    row->addWidget(m_status);
    row->addStretch(0);

    connect(
        &recorder, &RecordingEngine::isRecordingChanged, this, &RecordingControlBarView::refresh);
    connect(&recorder, &RecordingEngine::isPausedChanged, this, &RecordingControlBarView::refresh);
    connect(&recorder, &RecordingEngine::elapsedChanged, this, &RecordingControlBarView::refresh);
    refresh();
}

void RecordingControlBarView::setCompact(bool compact)
{
    m_compact = compact;
    refresh();
}

void RecordingControlBarView::refresh()
{
    const bool recording = m_recorder.isRecording();
    const bool paused = m_recorder.isPaused();
    m_stop->setText(recording ? QStringLiteral("停止") : QStringLiteral("収録開始"));
    m_stop->setIcon(symbols::icon(
        recording ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle.fill"),
        Qt::white, 20));

    m_pause->setVisible(recording);
    m_pause->setText(paused ? QStringLiteral("再開") : QStringLiteral("一時停止"));
    m_pause->setIcon(symbols::icon(
        paused ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle.fill"),
        Qt::white, 20));
    m_pause->setStyleSheet(prominentStyle(paused ? colors::themeAccent() : colors::brandAmber()));
    m_pause->setToolTip(paused
            ? QStringLiteral("収録を再開する(P キー)")
            : QStringLiteral("収録を一時停止する。停止中の音声は保存されません(P キー)"));
    m_pause->setAccessibleName(
        paused ? QStringLiteral("収録を再開") : QStringLiteral("収録を一時停止"));

    const QString time = recordingscreen::formatElapsed(m_recorder.elapsed());
    m_elapsed->setText(time);
    m_elapsed->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((paused ? colors::brandSand() : colors::brandBlush()).name()));
    m_indicator->setPixmap(paused ? symbols::pixmap(QStringLiteral("pause.fill"),
                               colors::brandAmber(), 10, devicePixelRatioF())
                                  : dot(colors::brandCoral(), devicePixelRatioF()));
    m_pausedWord->setVisible(paused && !m_compact);
    m_status->setAccessibleName(
        (paused ? QStringLiteral("一時停止中 経過 ") : QStringLiteral("録音中 経過 ")) + time);
}

void RecordingControlBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The paused button takes the theme's accent; a pause outlasts a theme change.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void RecordingControlBarView::paintEvent(QPaintEvent*)
{
    // A dark rounded bar with a faint white edge and a soft shadow under it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(12, 0, -12, -12);
    for (int i = 6; i > 0; --i) {
        QColor shade = Qt::black;
        shade.setAlphaF(0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(bar.translated(0, 6).adjusted(-i, -i, i, i), 22 + i, 22 + i);
    }
    QColor fill = colors::themeBgBottom();
    fill.setAlphaF(0.92);
    QColor edge = Qt::white;
    edge.setAlphaF(0.12);
    p.setBrush(fill);
    p.setPen(QPen(edge, 1));
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}
