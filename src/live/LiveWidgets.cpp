#include "live/LiveWidgets.h"

#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace livewidgets
{

namespace
{

const char* const kSymbol = "liveSymbol";
const char* const kTint = "liveTint";
const char* const kPadding = "livePadding";
const char* const kBusy = "liveBusy";

void restyle(QPushButton* button)
{
    const QColor tint = button->property(kTint).value<QColor>();
    const int padding = button->property(kPadding).toInt();
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 10px; padding: %2px 14px; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { background: %4; color: %5; }")
                              .arg(cardwidgets::styleColor(tint), QString::number(padding),
                                  cardwidgets::styleColor(tint.darker(110)),
                                  cardwidgets::styleColor(colors::themeInk(15)),
                                  cardwidgets::styleColor(colors::themeInk(45))));
    const bool busy = button->property(kBusy).toBool();
    const QString symbol = busy ? QStringLiteral("progress") : button->property(kSymbol).toString();
    button->setIcon(symbol.isEmpty() ? QIcon() : symbols::icon(symbol, Qt::white, 18));
}

} // namespace

QPushButton* prominentButton(const QString& title, const QString& symbol, const QColor& tint,
    TextStyle style, int verticalPadding, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(style));
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setProperty(kSymbol, symbol);
    button->setProperty(kTint, tint);
    button->setProperty(kPadding, verticalPadding);
    restyle(button);
    return button;
}

void setBusy(QPushButton* button, bool busy)
{
    if (button->property(kBusy).toBool() == busy)
        return;
    button->setProperty(kBusy, busy);
    restyle(button);
}

bool isShowingSpinner(const QPushButton* button)
{
    return button->property(kBusy).toBool();
}

QWidget* busyIndicator(const QString& text, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 14, 0, 14);
    v->setSpacing(6);
    auto* bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    v->addWidget(bar);
    auto* label
        = cardwidgets::plainLabel(text, TextStyle::subheadline, -1, colors::themeInk(60), holder);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    return holder;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QScrollArea* centredScrollPage(QWidget* column, QWidget* parent)
{
    auto* centred = new QWidget;
    auto* h = new QHBoxLayout(centred);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(column, 100);
    h->addStretch(1);
    return makeClearScrollArea(centred, parent);
}

QVBoxLayout* sheetFrame(QDialog* sheet, const QString& title, bool withBackground)
{
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QWidget* host = sheet;
    QVBoxLayout* page = outer;
    if (withBackground) {
        host = new BrandBackground(sheet);
        outer->addWidget(host);
        page = new QVBoxLayout(host);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
    }
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 6);
    auto* close = new QToolButton(host);
    close->setObjectName(QStringLiteral("closeSheet"));
    close->setText(QStringLiteral("閉じる"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::close);
    bar->addWidget(close);
    bar->addStretch(1);
    bar->addWidget(
        cardwidgets::plainLabel(title, TextStyle::headline, -1, colors::themeInk(), host));
    bar->addStretch(1);
    bar->addSpacing(close->sizeHint().width());
    page->addLayout(bar);
    return page;
}

} // namespace livewidgets
