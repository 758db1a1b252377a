#include "hosting/views/EpisodeFeedCard.h"

#include "hosting/HostingStore.h"
#include "hosting/ShowDashboardRules.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/PhraseLabel.h"
#include "ui/Skeleton.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;
using namespace showdashboard;

EpisodeFeedCard::EpisodeFeedCard(const QString& slug, HostingStore& store, QWidget* parent)
    : QWidget(parent)
    , m_slug(slug)
    , m_store(store)
{
    QVBoxLayout* column = glassCardIn(this, kCardRadius, 12, 18);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbols::pixmap(QStringLiteral("waveform"), themeInk(), 16));
    header->addWidget(icon);
    header->addWidget(plainLabel(
        QStringLiteral("エピソード"), TextStyle::subheadline, QFont::Bold, themeInk(), this));
    m_episodeCount
        = plainLabel(QStringLiteral("0"), TextStyle::caption, QFont::Bold, themeInk(), this);
    m_episodeCount->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
            .arg(styleColor(themeAccent(), 0.15)));
    header->addWidget(m_episodeCount);
    header->addStretch();
    column->addLayout(header);
    m_episodeBody = new QWidget(this);
    m_episodeRows = new QVBoxLayout(m_episodeBody);
    m_episodeRows->setContentsMargins(0, 0, 0, 0);
    m_episodeRows->setSpacing(12);
    column->addWidget(m_episodeBody);
    refresh();
}

void EpisodeFeedCard::setEpisodes(const QList<RemoteEpisode>& episodes)
{
    m_episodes = episodes;
}

void EpisodeFeedCard::setLoaded()
{
    m_isLoading = false;
    refresh();
}

void EpisodeFeedCard::refresh()
{
    m_episodeCount->setText(QString::number(m_episodes.size()));
    while (QLayoutItem* item = m_episodeRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_deleteButtons.clear();
    if (m_isLoading) {
        for (int i = 0; i < 3; ++i)
            m_episodeRows->addWidget(new OVSkeleton(52, 10, m_episodeBody));
        return;
    }
    if (m_episodes.isEmpty()) {
        auto* empty = new QWidget(m_episodeBody);
        auto* v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 24, 0, 24);
        v->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setPixmap(symbols::pixmap(
            QStringLiteral("waveform.badge.plus"),
            [] {
                QColor c = themeAccent();
                c.setAlphaF(0.5);
                return c;
            }(),
            28));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto* none = secondaryText(
            QStringLiteral("エピソードはまだありません"), TextStyle::callout, empty);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
        auto* hint
            = plainLabel(QStringLiteral("編集画面のツール →「番組として公開…」から追加できます"),
                TextStyle::caption, -1, themeInk(40), empty);
        hint->setAlignment(Qt::AlignCenter);
        v->addWidget(hint);
        m_episodeRows->addWidget(empty);
        return;
    }
    const QList<RemoteEpisode> sorted = sortedEpisodes(m_episodes);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const RemoteEpisode& e = sorted.at(i);
        auto* row = new QWidget(m_episodeBody);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(12);
        auto* number = plainLabel(QString::number(sorted.size() - i), TextStyle::callout,
            QFont::Bold, themeAccent(), row);
        number->setFixedSize(34, 34);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("border-radius: 17px; background: %1;")
                                  .arg(styleColor(themeAccent(), 0.12)));
        h->addWidget(number);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(
            oneLineLabel(e.title, TextStyle::subheadline, QFont::Medium, themeInk(), row));
        auto* details = new QHBoxLayout;
        details->setSpacing(8);
        details->addWidget(
            plainLabel(e.pubDate.left(10), TextStyle::caption2, -1, themeInk(60), row));
        if (e.durationSec > 0) {
            auto* clock = new QLabel(row);
            clock->setPixmap(symbols::pixmap(QStringLiteral("clock"), themeInk(60), 11));
            details->addWidget(clock);
            details->addWidget(plainLabel(
                episodeDurationText(e.durationSec), TextStyle::caption2, -1, themeInk(60), row));
        }
        if (e.external.value_or(false)) {
            auto* badge = plainLabel(
                QStringLiteral("外部音源"), TextStyle::caption2, -1, QColor(0xff, 0x95, 0x00), row);
            badge->setStyleSheet(QStringLiteral(
                "background: rgba(255,149,0,38); border-radius: 7px; padding: 1px 6px;"));
            details->addWidget(badge);
        }
        details->addStretch();
        texts->addLayout(details);
        h->addLayout(texts, 1);
        auto roundButton = [&](const QString& symbol, const QString& name) {
            auto* b = new QToolButton(row);
            b->setIcon(symbols::icon(symbol, themeInk(60), 14));
            b->setAccessibleName(name);
            b->setStyleSheet(
                QStringLiteral("QToolButton { background: rgba(128,128,128,20); border: none;"
                               " border-radius: 15px; padding: 8px; }"));
            h->addWidget(b);
            return b;
        };
        QToolButton* edit = roundButton(QStringLiteral("pencil"), QStringLiteral("編集"));
        connect(edit, &QToolButton::clicked, this, [this, e] { startEditingEpisode(e); });
        QToolButton* trash = roundButton(QStringLiteral("trash"), QStringLiteral("削除"));
        trash->setEnabled(!m_deleting.contains(e.id));
        connect(trash, &QToolButton::clicked, this, [this, e] { deleteEpisode(e); });
        m_deleteButtons.append(trash);
        m_episodeRows->addWidget(row);
        if (e.id != sorted.last().id) {
            auto* line = divider(m_episodeBody);
            line->layout()->setContentsMargins(46, 0, 0, 0);
            m_episodeRows->addWidget(line);
        }
    }
}

void EpisodeFeedCard::startEditingEpisode(const RemoteEpisode& episode)
{
    m_editingEpisode = episode;
    if (m_episodeEditor)
        m_episodeEditor->deleteLater();
    auto* sheet = new QDialog(window());
    sheet->setWindowTitle(QStringLiteral("エピソードを編集"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(sheet);
    v->addWidget(plainLabel(
        QStringLiteral("タイトル"), TextStyle::caption, QFont::DemiBold, themeInk(60), sheet));
    m_episodeTitle = new QLineEdit(episode.title, sheet);
    m_episodeTitle->setPlaceholderText(QStringLiteral("エピソードタイトル"));
    m_episodeTitle->setAccessibleName(QStringLiteral("エピソードタイトル"));
    v->addWidget(m_episodeTitle);
    v->addWidget(plainLabel(
        QStringLiteral("ショーノート"), TextStyle::caption, QFont::DemiBold, themeInk(60), sheet));
    m_episodeNotes = new QPlainTextEdit(episode.notes.value_or(QString()), sheet);
    m_episodeNotes->setMinimumHeight(160);
    v->addWidget(m_episodeNotes);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), sheet);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    m_episodeSave = new QPushButton(QStringLiteral("保存"), sheet);
    m_episodeSave->setDefault(true);
    connect(m_episodeSave, &QPushButton::clicked, this, &EpisodeFeedCard::saveEpisodeEdits);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_episodeSave);
    v->addLayout(buttons);
    connect(m_episodeTitle, &QLineEdit::textChanged, sheet, [this] { refreshEpisodeSave(); });
    refreshEpisodeSave();
    connect(sheet, &QDialog::finished, this, [this] { m_editingEpisode.reset(); });
    m_episodeEditor = sheet;
    sheet->open();
}

void EpisodeFeedCard::refreshEpisodeSave()
{
    if (!m_episodeEditor)
        return;
    m_episodeSave->setEnabled(!m_isSavingEpisode && !m_episodeTitle->text().trimmed().isEmpty());
    m_episodeSave->setText(m_isSavingEpisode ? QStringLiteral("保存中…") : QStringLiteral("保存"));
}

void EpisodeFeedCard::saveEpisodeEdits()
{
    if (!m_editingEpisode || !m_episodeEditor || m_isSavingEpisode)
        return;
    m_isSavingEpisode = true;
    refreshEpisodeSave();
    const QString id = m_editingEpisode->id;
    QPointer<EpisodeFeedCard> self(this);
    QPointer<QDialog> sheet(m_episodeEditor);
    m_store.updateEpisode(m_slug, id, m_episodeTitle->text(), m_episodeNotes->toPlainText())
        .then(this, [self, sheet, id](bool ok) {
            if (!self)
                return;
            self->m_isSavingEpisode = false;
            // The fields stayed editable meanwhile, and the editor may be another one by now:
            // the title rule applies to what it holds.
            self->refreshEpisodeSave();
            if (!sheet || !ok)
                return;
            // What the fields hold now, also if edited while the answer was on its way.
            for (RemoteEpisode& e : self->m_episodes) {
                if (e.id == id) {
                    e.title = self->m_episodeTitle->text();
                    e.notes = self->m_episodeNotes->toPlainText();
                    break;
                }
            }
            sheet->accept();
            self->refresh();
        });
}

void EpisodeFeedCard::deleteEpisode(const RemoteEpisode& episode)
{
    if (m_deleting.contains(episode.id))
        return;
    m_deleting.append(episode.id);
    refresh();
    QPointer<EpisodeFeedCard> self(this);
    const QString id = episode.id;
    m_store.deleteEpisode(m_slug, id).then(this, [self, id](bool ok) {
        if (!self)
            return;
        self->m_deleting.removeAll(id);
        if (ok)
            self->m_episodes.removeIf([&](const RemoteEpisode& e) { return e.id == id; });
        self->refresh();
        Q_EMIT self->episodesChanged();
    });
}
