#include "hosting/views/ShowChips.h"

#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QBoxLayout>
#include <QToolButton>

using namespace cardwidgets;
using namespace colors;

ShowChips::ShowChips(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chips"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 4, 0, 0);
    m_layout->setSpacing(10);
    struct Chip {
        QString title;
        QString symbol;
        bool prominent;
        void (ShowChips::*clicked)();
    };
    const Chip chips[] = {
        { QStringLiteral("新しい番組"), QStringLiteral("plus"), true, &ShowChips::createClicked },
        { QStringLiteral("既存番組を移行"), QStringLiteral("square.and.arrow.down.on.square"),
            false, &ShowChips::importClicked },
        { QStringLiteral("招待コードで参加"), QStringLiteral("person.badge.key"), false,
            &ShowChips::joinClicked },
    };
    for (const Chip& chip : chips) {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const QColor ink = chip.prominent ? QColor(Qt::white) : themeInk();
        b->setIcon(symbols::icon(chip.symbol, ink, 16));
        b->setText(chip.title);
        b->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: %3;"
                           " border-radius: 18px; padding: 11px 16px; }")
                .arg(styleColor(ink),
                    chip.prominent ? styleColor(themeAccent()) : styleColor(themeCardFill()),
                    chip.prominent ? QStringLiteral("none")
                                   : QStringLiteral("1px solid ") + styleColor(themeInk(12))));
        connect(b, &QToolButton::clicked, this, chip.clicked);
        m_buttons.append(b);
    }
}

void ShowChips::arrange(bool compact)
{
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QWidget* chip : std::as_const(m_buttons)) {
        chip->setSizePolicy(
            compact ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_layout->addWidget(chip);
    }
    if (!compact)
        m_layout->addStretch(1);
}
