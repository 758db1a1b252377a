/*
 * Mirrors a running transcription by pulling its whole state afresh: the service's signals, the
 * model's start-time signal and a one-second timer all lead to refresh(), which rereads the values
 * and decides which widgets show. A known progress gets the bar and percentage; otherwise a
 * spinner and a hint stand in, joined by the elapsed time once a start time exists. The timer runs
 * only while that elapsed time is on display. The text getters read the widgets back, so they
 * answer what refresh() last put there. Colours that the palette does not reach are rebuilt by
 * retint().
 */
#include "editor/TranscribingView.h"

#include "editor/ProjectEdits.h"
#include "editor/ProjectViewModel.h"
#include "transcription/TranscriptionService.h"
#include "ui/AppTheme.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The streaming text's panel: the theme's glass behind a scrolling text.
class GlassScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    // A scroll area receives the paint events of its viewport, so the painter has to open on the
    // viewport and not on this widget. The half-pixel inset puts the panel's edges on pixel
    // centres.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        glass::paintPanel(p, QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 0.13);
        QScrollArea::paintEvent(event);
    }
};

} // namespace

TranscribingView::TranscribingView(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("transcribingView"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    outer->setSpacing(16);

    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignCenter);
    m_icon = new QLabel(top);
    row->addWidget(m_icon);
    m_status = new ThemeLabel(QString(), top);
    m_status->setTextStyle(TextStyle::headline);
    // Plain text keeps characters such as < in the service's status from being taken as markup;
    // the streaming label below is set the same way.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setColorSource([] { return AppTheme::current().accentBright; });
    row->addWidget(m_status);
    column->addLayout(row);

    m_bar = new QProgressBar(top);
    // A thousand steps let the bar move in tenths of a percent, finer than the whole percents of
    // the label.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(320);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_percent = new ThemeLabel(QString(), top, 60);
    m_percent->setTextStyle(TextStyle::caption);
    m_percent->setAlignment(Qt::AlignCenter);
    column->addWidget(m_percent);

    m_spinner = new QProgressBar(top);
    // An empty range from 0 to 0 puts QProgressBar into its busy animation, which needs no value.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(120, 4);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_elapsed = new ThemeLabel(QString(), top, 60);
    m_elapsed->setTextStyle(TextStyle::caption);
    m_elapsed->setAlignment(Qt::AlignCenter);
    column->addWidget(m_elapsed);
    m_hint = new ThemeLabel(
        QStringLiteral("長い音声ほど時間がかかります。このまま少しお待ちください。"), top, 45);
    m_hint->setTextStyle(TextStyle::caption2);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    outer->addWidget(top);

    m_streaming = new GlassScrollArea(this);
    m_streaming->setWidgetResizable(true);
    m_streaming->setFrameShape(QFrame::NoFrame);
    m_streaming->setMaximumSize(560, 220);
    m_streaming->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created without a parent because setWidget() below hands the label over to the scroll area,
    // which then owns it.
    m_streamingText = new ThemeLabel(QString(), nullptr, 70);
    m_streamingText->setTextStyle(TextStyle::callout);
    m_streamingText->setTextFormat(Qt::PlainText);
    m_streamingText->setWordWrap(true);
    m_streamingText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_streamingText->setContentsMargins(14, 14, 14, 14);
    m_streamingText->setAutoFillBackground(false);
    m_streaming->setWidget(m_streamingText);
    m_streaming->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_streaming, 0, Qt::AlignHCenter);

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] { refresh(); });
    TranscriptionService& service = m_model.transcription();
    // The list compiles only while these signals share one member-pointer type; a signal with
    // other parameters needs a connect of its own.
    for (auto signal :
        { &TranscriptionService::statusTextChanged, &TranscriptionService::progressChanged,
            &TranscriptionService::streamingTextChanged, &TranscriptionService::isWorkingChanged })
        connect(&service, signal, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::transcribeStartedAtChanged, this, [this] { refresh(); });
    // The icon has no pixmap and the bar no style until this first call, since changeEvent() only
    // repeats it after a palette change.
    retint();
    refresh();
}

// The colours are baked into a pixmap and a style sheet, so a theme change needs both made again.
// The bar's background is written as HexArgb because its ink colour is translucent and the plain
// name would drop the alpha.
void TranscribingView::retint()
{
    const AppTheme theme = AppTheme::current();
    m_icon->setPixmap(
        symbols::pixmap(QStringLiteral("waveform"), theme.accentLight, 18, devicePixelRatioF()));
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(withOpacity(theme.ink, 12).name(QColor::HexArgb), theme.accentLight.name()));
}

// A palette change may arrive before the constructor has created its children. The icon is made
// before the bar, so a non-null m_bar means retint() can use both.
void TranscribingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbol and the bar carry colours of their own; another theme repaints them.
    if (event->type() == QEvent::PaletteChange && m_bar)
        retint();
}

QString TranscribingView::statusText() const
{
    return m_status->text();
}
// isHidden() reads the label's own flag, set by refresh(), whereas isVisible() would also be false
// whenever a parent is not on screen. The two getters below rely on the same distinction.
QString TranscribingView::percentText() const
{
    return m_percent->isHidden() ? QString() : m_percent->text();
}
QString TranscribingView::elapsedText() const
{
    return m_elapsed->isHidden() ? QString() : m_elapsed->text();
}
bool TranscribingView::showsStreamingPanel() const
{
    return !m_streaming->isHidden();
}

void TranscribingView::refresh()
{
    const TranscriptionService& service = m_model.transcription();
    m_status->setText(
        service.statusText().isEmpty() ? QStringLiteral("文字起こし中…") : service.statusText());
    const std::optional<double> progress = service.progress();
    m_bar->setVisible(progress.has_value());
    m_percent->setVisible(progress.has_value());
    if (progress) {
        // Both figures round down: a progress of 0.4567 sets the bar to 456 of 1000 and the label
        // to 45%, and 0.999 still reads 99%. The clamp keeps the bar's value inside its range.
        m_bar->setValue(int(std::clamp(*progress, 0.0, 1.0) * 1000));
        m_percent->setText(QStringLiteral("%1%").arg(qint64(std::trunc(*progress * 100))));
    }
    const std::optional<QDateTime> started = m_model.transcribeStartedAt();
    m_spinner->setVisible(!progress);
    m_hint->setVisible(!progress);
    m_elapsed->setVisible(!progress && started.has_value());
    if (!progress && started) {
        // Measured from the start time at every refresh instead of counted in ticks, so a late or
        // skipped tick causes no drift.
        const qint64 seconds = started->secsTo(QDateTime::currentDateTime());
        m_elapsed->setText(transcriptionElapsedLabel(seconds, m_model.isTranscribingInCloud()));
        // Starting an active QTimer restarts its interval. Signals arriving more often than once a
        // second would then keep putting the tick off.
        if (!m_tick->isActive())
            m_tick->start();
    } else {
        // With a progress or without a start time nothing changes by the clock alone; a later
        // signal brings refresh() back here and can start the timer again.
        m_tick->stop();
    }
    m_streamingText->setText(service.streamingText());
    m_streaming->setVisible(!service.streamingText().isEmpty());
}
