#include "ui/ToastOverlay.h"

#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"
#include "ui/ToastCenter.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

constexpr int kShadowRoom = 16;
constexpr int kMaxCardWidth = 520;
constexpr int kSideMargin = 16;

QString symbolFor(ToastMessage::Style style)
{
    switch (style) {
    case ToastMessage::Style::info: return QStringLiteral("info.circle.fill");
    case ToastMessage::Style::success: return QStringLiteral("checkmark.circle.fill");
    case ToastMessage::Style::warning: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

QColor colorFor(ToastMessage::Style style)
{
    switch (style) {
    case ToastMessage::Style::info: return colors::brandInfo();
    case ToastMessage::Style::success: return colors::themeAccentBright();
    case ToastMessage::Style::warning: return colors::brandWarning();
    }
    return colors::themeInk();
}

} // namespace

ToastOverlay::ToastOverlay(ToastCenter& center, QWidget* host, int bottomInset)
    : QWidget(host), m_center(center), m_host(host), m_bottomInset(bottomInset)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_card = new GlassCard(16, this);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(12);
    m_icon = new QLabel(m_card);
    m_icon->setFixedSize(20, 20);
    m_text = new ThemeLabel(QString(), m_card);
    m_text->setTextStyle(TextStyle::subheadline, QFont::Medium);
    m_text->setWordWrap(true);
    m_button = new QPushButton(m_card);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(textFont(TextStyle::subheadline, QFont::Bold));
    m_button->setAccessibleDescription(QStringLiteral("直前の操作を取り消します"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    row->addSpacing(8);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        m_opacity->setOpacity(m_progress);
        relayout();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_center.current())
            hide();
    });

    connect(m_button, &QPushButton::clicked, &m_center, &ToastCenter::triggerAction);
    connect(&m_center, &ToastCenter::currentChanged, this, &ToastOverlay::refresh);
    host->installEventFilter(this);
    hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

QRect ToastOverlay::cardGeometryInHost() const
{
    if (!m_center.current() || !isVisible())
        return {};
    const QRectF card = m_card->cardRect().translated(m_card->pos() + pos());
    return card.toAlignedRect();
}

void ToastOverlay::refresh()
{
    const auto& message = m_center.current();
    if (!message) {
        m_shownId.clear();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        animateOut();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_text->setText(message->text);
    m_text->setAccessibleName(message->text);
    m_button->setText(message->actionLabel);
    m_button->setVisible(message->hasAction());
    refreshColors();
    const bool replacing = !m_shownId.isEmpty();
    m_shownId = message->id;
    show();
    raise();
    if (replacing && m_progress >= 1.0)
        relayout();
    else
        animateIn();
}

void ToastOverlay::refreshColors()
{
    const auto& message = m_center.current();
    if (!message)
        return;
    const QColor tint = colorFor(message->style);
    m_icon->setPixmap(symbols::pixmap(symbolFor(message->style), tint, 20, devicePixelRatioF()));
    QPalette p = m_button->palette();
    p.setColor(QPalette::ButtonText, tint);
    m_button->setPalette(p);
}

void ToastOverlay::animateIn()
{
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(350);
    m_animation->setEasingCurve(QEasingCurve::OutBack);
    m_animation->start();
    relayout();
}

void ToastOverlay::animateOut()
{
    if (!isVisible())
        return;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->start();
}

void ToastOverlay::relayout()
{
    if (!m_host)
        return;
    const glass::ShadowExtent e = glass::cardShadowExtent();
    const int hostW = m_host->width();
    const int cardW = std::max(0, std::min(kMaxCardWidth, hostW - 2 * kSideMargin));
    const int cardWidgetW = cardW + int(std::ceil(e.left + e.right));
    const int cardWidgetH = m_card->layout()->hasHeightForWidth()
        ? m_card->layout()->totalHeightForWidth(cardWidgetW)
        : m_card->sizeHint().height();
    m_card->setGeometry(kShadowRoom, kShadowRoom, cardWidgetW, cardWidgetH);
    const int w = cardWidgetW + 2 * kShadowRoom;
    const int h = cardWidgetH + 2 * kShadowRoom;
    // The card's bottom edge sits bottomInset above the host's bottom; it rises into place.
    const double travel = (1.0 - std::min(1.0, m_progress)) * (cardWidgetH + m_bottomInset);
    const int cardBottomInHost = m_host->height() - m_bottomInset
        + int(std::ceil(e.bottom)) + int(travel);
    const int x = (hostW - cardW) / 2 - int(std::ceil(e.left)) - kShadowRoom;
    setGeometry(x, cardBottomInHost - cardWidgetH - kShadowRoom, w, h);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        relayout();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = m_card->cardRect().translated(m_card->pos());
    glass::paintShadow(p, card, glass::scaledRadius(16), QColor(0, 0, 0, 56), 12, {0, 4});
}

void ToastOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

ToastOverlay* toastOverlay(QWidget* host, ToastCenter& center, int bottomInset)
{
    return new ToastOverlay(center, host, bottomInset);
}
