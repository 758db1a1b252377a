#include "app/SplashView.h"

#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kIconSize = 110;

QColor blend(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t),
        float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

QPixmap launchIcon()
{
    QPixmap icon(QStringLiteral(":/icons/LaunchIcon.png"));
    if (!icon.isNull())
        return icon;
    // Without the asset the icon is drawn in the theme's accent, with a waveform.
    QPixmap drawn(kIconSize * 2, kIconSize * 2);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, drawn.width(), drawn.height());
    fill.setColorAt(0, colors::themeAccent().lighter(115));
    fill.setColorAt(1, colors::themeAccentDeep());
    painter.fillRect(drawn.rect(), fill);
    painter.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap));
    const int heights[] = {40, 90, 130, 70, 110, 50};
    for (int i = 0; i < 6; ++i) {
        const int x = 45 + i * 26;
        painter.drawLine(x, kIconSize - heights[i] / 2, x, kIconSize + heights[i] / 2);
    }
    return drawn;
}
} // namespace

SplashView::SplashView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(18);
    column->addStretch(1);
    m_iconSpace = new QWidget(this);
    m_iconSpace->setFixedSize(kIconSize + 40, kIconSize + 40);
    column->addWidget(m_iconSpace, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Orvanta Studio"), this);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* tagline = new QLabel(QStringLiteral("文字で編集するポッドキャストスタジオ"), this);
    tagline->setFont(textFont(TextStyle::caption));
    tagline->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 191);"));
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_breathing = new QVariantAnimation(this);
    m_breathing->setStartValue(0.92);
    m_breathing->setEndValue(1.0);
    m_breathing->setDuration(700);
    m_breathing->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_breathing, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_iconScale = value.toDouble();
        update();
    });
}

void SplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_breathing->state() == QAbstractAnimation::Stopped && m_iconScale < 1.0)
        m_breathing->start();
}

void SplashView::dismiss()
{
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(450);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The theme's deep accent toward its accent (in the green theme, deep green).
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, colors::themeAccentDeep());
    background.setColorAt(1, blend(colors::themeAccentDeep(), colors::themeAccent(), 0.55));
    painter.fillRect(rect(), background);

    const QPointF centre = QRectF(m_iconSpace->geometry()).center();
    const double side = kIconSize * m_iconScale;
    const QRectF iconRect(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const double radius = 24 * m_iconScale;
    for (int i = 6; i >= 1; --i) { // soft shadow, black at 35 %, 8 down
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255 / 6)));
        painter.drawRoundedRect(iconRect.translated(0, 8).adjusted(-i * 2, -i * 2, i * 2, i * 2),
                                radius + i * 2, radius + i * 2);
    }
    QPainterPath clip;
    clip.addRoundedRect(iconRect, radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(iconRect.toRect(), launchIcon());
}
