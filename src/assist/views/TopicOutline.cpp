/*
 * Turns a project into a column of section headers and clickable rows. rebuild empties the column,
 * asks TopicPlanning for the cut ranges and marker rows, and lays out topics, cuts and markers in
 * that order. The widget stores neither the project nor which sections are collapsed: clicks leave
 * as signals, and the display changes when rebuild is called again. Click handlers therefore carry
 * copies of the blocks and ids they need.
 */
#include "assist/views/TopicOutline.h"

#include "assist/TopicPlanning.h"
#include "assist/views/PlannerStyle.h"
#include "ui/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plannerstyle;

namespace
{

// The border colour fills %1. The card selector covers a QFrame with that object name as well as
// push buttons.
QString cardStyle(const QString& border)
{
    return QStringLiteral(
        "QPushButton, QFrame#card { text-align: left; padding: 8px; border: 1px solid %1;"
        " border-radius: 8px; background: palette(base); }")
        .arg(border);
}

} // namespace

TopicOutline::TopicOutline(QWidget* parent)
    : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(6);
}

void TopicOutline::rebuild(const PodProject& p, const QSet<QString>& collapsedSections)
{
    // takeAt hands over the layout item but not its widget, so both need disposal. The widget goes
    // through deleteLater because a click on one of these buttons may lead straight back here,
    // while that button is still emitting its signal. Stretches have no widget and are just
    // deleted.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<CutRangeRow> cuts = cutRanges(p);
    const QList<MarkerRow> markers = markerRows(p);
    // With nothing to list, a hint takes the place of the sections; the stretches above and below
    // keep it in the middle.
    if (p.groups.isEmpty() && cuts.isEmpty() && markers.isEmpty()) {
        m_rows->addStretch();
        auto* mark = new QLabel;
        mark->setPixmap(icon(QStringLiteral("list.bullet"), kGray, 32).pixmap(32, 32));
        mark->setAlignment(Qt::AlignCenter);
        auto* empty = smallLabel(QStringLiteral("トピックがまだありません"), -1);
        empty->setAlignment(Qt::AlignCenter);
        auto* hint = smallLabel(QStringLiteral("ツールバーの「トピック抽出」「カット候補を検出」で"
                                               "\nAIが目次・カット候補を作ります"),
            -3);
        hint->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(mark);
        m_rows->addWidget(empty);
        m_rows->addWidget(hint);
        m_rows->addStretch();
        return;
    }
    // Adds a section header and returns whether its rows should be built. Three open topics read
    // "▾ 目次  (3)". collapsedSections is captured by reference, which holds because the lambda is
    // used only during rebuild; the click handler outlives it and copies the key instead.
    auto header = [this, &collapsedSections](
                      const QString& key, const QIcon& mark, const QString& title, qsizetype n) {
        const bool collapsed = collapsedSections.contains(key);
        auto* button
            = new QPushButton(QStringLiteral("%1 %2  (%3)")
                                  .arg(collapsed ? QStringLiteral("▸") : QStringLiteral("▾"), title)
                                  .arg(n));
        button->setIcon(mark);
        button->setFlat(true);
        button->setObjectName(QStringLiteral("section-") + key);
        button->setStyleSheet(
            QStringLiteral("text-align: left; font-weight: bold; padding: 6px 0;"));
        connect(button, &QPushButton::clicked, this, [this, key] { Q_EMIT sectionToggled(key); });
        m_rows->addWidget(button);
        return !collapsed;
    };
    // Copied into the row handlers. Without a block the click does nothing.
    auto jump = [this](const std::optional<TranscriptBlock>& block) {
        if (block)
            Q_EMIT jumpRequested(block->id);
    };
    // This header appears even with no groups, as long as there are cuts or markers. The other two
    // sections test for content first, and the && keeps their header from being added when there
    // is none.
    if (header(QStringLiteral("topics"), icon(QStringLiteral("list.bullet"), kPurple),
            QStringLiteral("目次"), p.groups.size())) {
        for (const BlockGroup& g : p.groups) {
            // A group none of whose blocks are in the project shows dashes for its time, and its
            // row jumps nowhere.
            const std::optional<TranscriptBlock> anchor = groupAnchorBlock(p, g);
            auto* row = new QPushButton(menuText(
                QStringLiteral("%1  %2\n%3 ブロック")
                    .arg(anchor ? plannerClockText(anchor->start) : QStringLiteral("--:--:--"),
                        g.title)
                    .arg(g.blockIDs.size())));
            row->setStyleSheet(cardStyle(QStringLiteral("rgba(128,128,128,0.2)")));
            connect(row, &QPushButton::clicked, this, [jump, anchor] { jump(anchor); });
            m_rows->addWidget(row);
        }
    }
    if (!cuts.isEmpty()
        && header(QStringLiteral("cuts"), icon(QStringLiteral("scissors"), kCoral),
            QStringLiteral("カット候補"), cuts.size())) {
        for (const CutRangeRow& range : cuts) {
            // cutRanges never returns an empty run, so first is valid here. It is copied because
            // the handler runs long after cuts is gone.
            const TranscriptBlock first = range.blocks.first();
            auto* card = new QWidget;
            auto* line = new QHBoxLayout(card);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            // The row shows the first block's text, or the marker's phrase when that block has
            // none.
            auto* go
                = new QPushButton(menuText(QStringLiteral("%1  %2\n%3 ブロック")
                                               .arg(plannerClockText(first.start),
                                                   first.text.isEmpty() ? range.phrase : first.text)
                                               .arg(range.blocks.size())));
            go->setIcon(icon(QStringLiteral("scissors"), kCoral, 12));
            go->setStyleSheet(cardStyle(QStringLiteral("rgba(255,111,97,0.25)")));
            auto* remove = new QPushButton;
            remove->setIcon(icon(QStringLiteral("trash"), kCoral));
            remove->setToolTip(QStringLiteral("この範囲をまとめて削除"));
            remove->setFixedSize(36, 40);
            // The ids of the whole run travel in one signal, so the receiver gets the range as a
            // unit and not block by block.
            QList<QString> ids;
            for (const TranscriptBlock& b : range.blocks)
                ids.append(b.id);
            connect(go, &QPushButton::clicked, this,
                [jump, first] { jump(std::optional<TranscriptBlock>(first)); });
            connect(
                remove, &QPushButton::clicked, this, [this, ids] { Q_EMIT deleteRequested(ids); });
            line->addWidget(go, 1);
            line->addWidget(remove);
            m_rows->addWidget(card);
        }
    }
    if (!markers.isEmpty()
        && header(QStringLiteral("markers"), icon(QStringLiteral("bookmark.fill"), kAccent),
            QStringLiteral("マーカー"), markers.size())) {
        for (const MarkerRow& row : markers) {
            auto* button = new QPushButton(menuText(
                QStringLiteral("%1  %2").arg(plannerClockText(row.marker.time), row.marker.label)));
            // Clap and cue markers share the clapping hands; the bookmark is for manual ones.
            button->setIcon(
                icon(row.marker.kind == MarkerKind::Manual ? QStringLiteral("bookmark.fill")
                                                           : QStringLiteral("hands.clap"),
                    kAccent, 12));
            button->setStyleSheet(cardStyle(QStringLiteral("rgba(90,160,255,0.2)")));
            connect(
                button, &QPushButton::clicked, this, [jump, block = row.block] { jump(block); });
            m_rows->addWidget(button);
        }
    }
    // Takes up the spare height, so the rows stay together at the top.
    m_rows->addStretch();
}
