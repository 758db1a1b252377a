#include "ui/AppErrorCard.h"

#include <QApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kInset = 12;
constexpr qreal kCornerRadius = 12;
constexpr int kSymbolSize = 15;

// Until the shared symbol table is in, the card maps its own few symbols.
QString iconFile(const QString& symbol)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        {QStringLiteral("person.crop.circle.badge.exclamationmark"),
         QStringLiteral("user-round-exclamation-point")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("circle-alert")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
    };
    return QStringLiteral(":/icons/") + icons.value(symbol, QStringLiteral("circle-alert"))
           + QStringLiteral(".svg");
}

QPixmap tintedSymbol(const QString& symbol, const QColor& color, int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(iconFile(symbol));
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(0, 0, size, size));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), color);
    return pixmap;
}

QColor secondaryColor(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

QFont scaledFont(const QFont& base, int pointDelta, QFont::Weight weight)
{
    QFont f = base;
    f.setPointSizeF(qMax<qreal>(7, base.pointSizeF() + pointDelta));
    f.setWeight(weight);
    return f;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // server texts must never become markup
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* actionButton(const QString& text, const QColor& color, const QFont& font,
                          std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                              .arg(color.name()));
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

QColor AppErrorCard::tint(AppError::Category category)
{
    // Fixed brand colours, the same in every theme.
    if (category == AppError::Category::Generic)
        return QColor::fromRgbF(0.941f, 0.443f, 0.435f);
    return QColor::fromRgbF(0.937f, 0.714f, 0.353f);
}

AppErrorCard::AppErrorCard(AppError error, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), m_error(std::move(error)), m_onDismiss(std::move(onDismiss))
{
    const QColor tintColor = tint(m_error.category);
    const QFont base = QApplication::font(this);
    const QFont captionBold = scaledFont(base, -2, QFont::Bold);
    const qreal dpr = devicePixelRatioF();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(tintedSymbol(AppError::symbolName(m_error.category), tintColor,
                                   kSymbolSize, dpr));
    symbol->setFixedSize(kSymbolSize, kSymbolSize);
    symbol->setAccessibleName(QString());
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = plainLabel(m_error.title, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(scaledFont(base, -1, QFont::DemiBold));
    column->addWidget(title);

    auto* message = plainLabel(m_error.message(), this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(scaledFont(base, -2, QFont::Normal));
    QPalette messagePalette = message->palette();
    messagePalette.setColor(QPalette::WindowText, secondaryColor(palette()));
    message->setPalette(messagePalette);
    column->addWidget(message);

    if (m_error.hasActions()) {
        auto* actions = new QWidget(this);
        actions->setObjectName(QStringLiteral("actions"));
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 2, 0, 0);
        buttons->setSpacing(16);
        const QColor accent = palette().color(QPalette::Link);
        if (m_error.retry)
            buttons->addWidget(
                actionButton(m_error.retryLabel, accent, captionBold, m_error.retry, actions));
        if (m_error.showsRecovery())
            buttons->addWidget(actionButton(*m_error.recoveryLabel, accent, captionBold,
                                            m_error.recovery, actions));
        buttons->addStretch(1);
        column->addWidget(actions);
    }
    row->addLayout(column, 1);

    if (m_onDismiss) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("dismiss"));
        close->setAutoRaise(true);
        close->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark.circle.fill"),
                                          secondaryColor(palette()), 16, dpr)));
        close->setIconSize(QSize(16, 16));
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
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, kCornerRadius, kCornerRadius);
    QColor fill = tintColor;
    fill.setAlphaF(0.12f);
    p.fillPath(shape, fill);

    // A 1 pt border drawn inside the shape.
    QColor border = tintColor;
    border.setAlphaF(0.35f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    const QRectF inner = outer.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, kCornerRadius - 0.5, kCornerRadius - 0.5);
}
