#include "editor/PipelineOverlayView.h"

#include "transcription/PipelineProgress.h"
#include "transcription/PipelineStepper.h"
#include "ui/AppTheme.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace
{

constexpr int kShadowBlur = 26;
constexpr int kShadowOffsetY = 12;

// One rounded card in the middle of the dim: background, hairline and shadow.
class PipelineCard final : public QWidget
{
public:
    PipelineCard(double radius, int innerPadding, int spacing, int maxWidth, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        const int outer = 24;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(outer + innerPadding, outer + innerPadding, outer + innerPadding,
            outer + innerPadding + kShadowOffsetY);
        column->setSpacing(spacing);
        column->setAlignment(Qt::AlignHCenter);
        setMaximumWidth(maxWidth + 2 * outer);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(24, 24, -24, -24 - kShadowOffsetY);
        glass::paintShadow(p, card, m_radius, QColor(0, 0, 0, int(0.35 * 255)), kShadowBlur,
            QPointF(0, kShadowOffsetY));
        QPainterPath path;
        path.addRoundedRect(card, m_radius, m_radius);
        p.fillPath(path, theme.bgMid);
        glass::strokeInside(p, card, m_radius, withOpacity(theme.ink, 10), 1);
    }

private:
    double m_radius;
};

ThemeLabel* centredLabel(
    const QString& text, TextStyle style, double inkPercent, QWidget* parent, int weight = -1)
{
    auto* label = new ThemeLabel(text, parent, inkPercent);
    label->setTextStyle(style, weight);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PipelineOverlayView::PipelineOverlayView(PipelineProgress& progress, QWidget* host)
    : QWidget(host)
    , m_progress(progress)
{
    setObjectName(QStringLiteral("pipelineOverlay"));

    auto* greeting = new PipelineCard(22, 28, 14, 420, this);
    m_clap = new QLabel(greeting);
    m_clap->setObjectName(QStringLiteral("pipelineClap"));
    retint();
    m_clap->setAlignment(Qt::AlignCenter);
    greeting->column()->addWidget(m_clap);
    greeting->column()->addWidget(centredLabel(
        QStringLiteral("おつかれさまでした！"), TextStyle::title2, 100, greeting, QFont::Bold));
    greeting->column()->addWidget(
        centredLabel(QStringLiteral("いい時間でしたね。\n編集の準備をしておきますね。"),
            TextStyle::callout, 70, greeting));
    m_greeting = greeting;

    auto* card = new PipelineCard(20, 22, 18, 460, this);
    auto* heading = new QWidget(card);
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(5);
    headingColumn->addWidget(
        centredLabel(QStringLiteral("編集の準備をしています"), TextStyle::headline, 100, heading));
    headingColumn->addWidget(centredLabel(
        QStringLiteral("自動で文字起こし・整理をしています。\n終わると編集を始められます。"),
        TextStyle::caption, 60, heading));
    card->column()->addWidget(heading);
    card->column()->addWidget(new PipelineStepper(progress, card), 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), card);
    m_cancel->setObjectName(QStringLiteral("pipelineCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFont(textFont(TextStyle::callout));
    m_cancel->setToolTip(
        QStringLiteral("話題とカットの自動検出を中止して、ここまでの結果で編集を始めます"));
    connect(m_cancel, &QPushButton::clicked, &m_progress, &PipelineProgress::requestCancel);
    card->column()->addWidget(m_cancel, 0, Qt::AlignHCenter);
    m_progressCard = card;

    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* stackHolder = new QWidget(this);
    m_cards = new QStackedLayout(stackHolder);
    m_cards->addWidget(m_greeting);
    m_cards->addWidget(m_progressCard);
    centre->addStretch(1);
    centre->addWidget(stackHolder, 0, Qt::AlignCenter);
    centre->addStretch(1);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(350);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { m_opacity->setOpacity(v.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });

    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
    connect(&m_progress, &PipelineProgress::changed, this, [this] { refresh(); });
    refresh();
}

void PipelineOverlayView::retint()
{
    m_clap->setPixmap(symbols::pixmap(QStringLiteral("hands.clap.fill"),
        AppTheme::current().accentBright, 42, devicePixelRatioF()));
}

void PipelineOverlayView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The greeting's symbol is a picture in the accent it was drawn with.
    if (event->type() == QEvent::PaletteChange && m_clap)
        retint();
}

bool PipelineOverlayView::isShowingGreeting() const
{
    return m_cards->currentWidget() == m_greeting;
}

void PipelineOverlayView::refresh()
{
    m_cards->setCurrentWidget(m_progress.showGreeting() ? m_greeting : m_progressCard);
    m_cancel->setVisible(m_progress.isCancellable());
    if (m_progress.isActive() != m_shown) {
        m_shown = m_progress.isActive();
        // Fading out, the dim no longer stands between the user and the editor.
        setAttribute(Qt::WA_TransparentForMouseEvents, !m_shown);
        if (m_shown) {
            setGeometry(parentWidget()->rect());
            show();
            raise();
        }
        fadeTo(m_shown ? 1.0 : 0.0);
    }
}

void PipelineOverlayView::fadeTo(double opacity)
{
    m_fade->stop();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

bool PipelineOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void PipelineOverlayView::mousePressEvent(QMouseEvent* event)
{
    // The dim takes every click; only the greeting reacts to one.
    event->accept();
    if (m_progress.showGreeting())
        m_progress.hideGreeting();
}

void PipelineOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.6 * 255)));
}
