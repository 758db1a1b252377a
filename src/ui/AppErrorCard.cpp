#include "ui/AppErrorCard.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kInset = 12;
constexpr qreal kCornerRadius = 12;
constexpr int kSymbolSize = 15;
constexpr int kCloseSize = 16;
constexpr double kSecondaryInk = 60; // percent of the theme's ink

ThemeLabel* textLabel(const QString& text, const QString& name, TextStyle style, int weight,
                      double inkPercent, QWidget* parent)
{
    auto* label = new ThemeLabel(text, parent, inkPercent); // plain text, never markup
    label->setObjectName(name);
    label->setTextStyle(style, weight);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* actionButton(const QString& text, std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(textFont(TextStyle::caption, QFont::Bold));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                              .arg(colors::themeAccent().name()));
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

QColor AppErrorCard::tint(AppError::Category category)
{
    return category == AppError::Category::Generic ? colors::brandDanger()
                                                   : colors::brandWarning();
}

AppErrorCard::AppErrorCard(AppError error, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), m_error(std::move(error)), m_onDismiss(std::move(onDismiss))
{
    const qreal dpr = devicePixelRatioF();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(symbols::pixmap(AppError::symbolName(m_error.category),
                                      tint(m_error.category), kSymbolSize, dpr));
    symbol->setFixedSize(kSymbolSize, kSymbolSize);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(textLabel(m_error.title, QStringLiteral("title"), TextStyle::subheadline,
                                QFont::DemiBold, 100, this));
    column->addWidget(textLabel(m_error.message(), QStringLiteral("message"), TextStyle::caption,
                                QFont::Normal, kSecondaryInk, this));

    if (m_error.hasActions()) {
        auto* actions = new QWidget(this);
        actions->setObjectName(QStringLiteral("actions"));
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 2, 0, 0);
        buttons->setSpacing(16);
        if (m_error.retry)
            buttons->addWidget(actionButton(m_error.retryLabel, m_error.retry, actions));
        if (m_error.showsRecovery())
            buttons->addWidget(actionButton(*m_error.recoveryLabel, m_error.recovery, actions));
        if (m_error.showsAlternative())
            buttons->addWidget(
                actionButton(*m_error.alternativeLabel, m_error.alternative, actions));
        buttons->addStretch(1);
        column->addWidget(actions);
    }
    row->addLayout(column, 1);

    if (m_onDismiss) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("dismiss"));
        close->setAutoRaise(true);
        close->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"),
                                     colors::themeInk(kSecondaryInk), kCloseSize));
        close->setIconSize(QSize(kCloseSize, kCloseSize));
        close->setAccessibleName(QStringLiteral("閉じる"));
        close->setToolTip(QStringLiteral("閉じる"));
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QToolButton::clicked, this, [this] {
            if (m_onDismiss)
                m_onDismiss();
        });
        row->addWidget(close, 0, Qt::AlignTop);
    }

    // Read out as one element: the title, then the message.
    setAccessibleName(m_error.title + QStringLiteral("。") + m_error.message());
}

void AppErrorCard::paintEvent(QPaintEvent*)
{
    const QColor tintColor = tint(m_error.category);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QColor fill = tintColor;
    fill.setAlphaF(0.12f);
    p.fillPath(shape, fill);

    // A 1 pt border drawn inside the shape.
    QColor border = tintColor;
    border.setAlphaF(0.35f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5,
                      kCornerRadius - 0.5);
}
