#include "hosting/views/PublishEpisodeForm.h"

#include "hosting/HostingPanelRules.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

PublishEpisodeForm::PublishEpisodeForm(
    const PendingEpisode& p, const QString& title, bool hint, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(divider(this));
    column->addWidget(plainLabel(
        QStringLiteral("エピソード"), TextStyle::subheadline, QFont::DemiBold, themeInk(), this));
    m_titleField = formField(QStringLiteral("エピソードタイトル"), title, this);
    connect(m_titleField, &QLineEdit::textEdited, this, &PublishEpisodeForm::titleEdited);
    column->addWidget(m_titleField);

    auto* info = new QHBoxLayout;
    info->setSpacing(12);
    const double ratio = devicePixelRatioF();
    auto label = [&](const QString& symbol, const QString& s) {
        auto* icon = new QLabel(this);
        icon->setPixmap(symbols::pixmap(symbol, themeInk(60), 12, ratio));
        info->addWidget(icon);
        info->addWidget(plainLabel(s, TextStyle::caption, -1, themeInk(60), this));
    };
    label(QStringLiteral("clock"), hostingpanel::durationText(p.durationSec));
    if (!p.chapters.isEmpty())
        label(QStringLiteral("list.bullet"),
            QStringLiteral("チャプター ") + QString::number(p.chapters.size())
                + QStringLiteral(" 件"));
    info->addStretch(1);
    column->addLayout(info);

    m_progressRow = new QWidget(this);
    auto* progress = new QVBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    m_spinner = busySpinner(m_progressRow);
    line->addWidget(m_spinner);
    m_progressText = plainLabel({}, TextStyle::caption, -1, themeInk(60), m_progressRow);
    line->addWidget(m_progressText, 1);
    progress->addLayout(line);
    m_uploadBar = new QProgressBar(m_progressRow);
    m_uploadBar->setRange(0, 1000);
    m_uploadBar->setTextVisible(false);
    m_uploadBar->setFixedHeight(6);
    progress->addWidget(m_uploadBar);
    column->addWidget(m_progressRow);

    m_publishButton = prominentButton(QStringLiteral("公開する"), this);
    m_publishButton->setIcon(
        symbols::icon(QStringLiteral("antenna.radiowaves.left.and.right"), Qt::white, 16));
    m_publishButton->setMinimumHeight(36);
    connect(m_publishButton, &QPushButton::clicked, this, &PublishEpisodeForm::publishClicked);
    column->addWidget(m_publishButton);

    if (hint) {
        m_hint = plainLabel(QStringLiteral("公開先の番組を選んでください"), TextStyle::caption2, -1,
            themeInk(45), this);
        column->addWidget(m_hint);
    }
}

void PublishEpisodeForm::refresh(
    bool canPublish, bool busy, std::optional<double> progress, const QString& status)
{
    m_publishButton->setEnabled(canPublish);
    m_progressRow->setVisible(progress || busy);
    m_uploadBar->setVisible(progress.has_value());
    m_spinner->setVisible(!progress);
    m_uploadBar->setValue(int(std::lround(progress.value_or(0) * 1000)));
    m_progressText->setText(status);
}
