#include "hosting/views/LeaveTeamCard.h"

#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

LeaveTeamCard::LeaveTeamCard(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = glassCardIn(this, kCardRadius, 0, 16);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    const QColor red(0xff, 0x3b, 0x30);
    row->addWidget(symbolTile(QStringLiteral("rectangle.portrait.and.arrow.right"), red, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(
        QStringLiteral("チームから離脱"), TextStyle::subheadline, QFont::DemiBold, red, this));
    texts->addWidget(secondaryText(
        QStringLiteral("この番組へのエピソード公開ができなくなります"), TextStyle::caption, this));
    row->addLayout(texts, 1);
    auto* leave = new QPushButton(QStringLiteral("離脱"), this);
    leave->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    leave->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
    connect(leave, &QPushButton::clicked, this, &LeaveTeamCard::leaveClicked);
    row->addWidget(leave);
    column->addLayout(row);
}
