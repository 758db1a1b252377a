/*
 * Builds the whole row in the constructor from a topic, and has no way to update it afterwards, so
 * a changed topic needs a new row. The two buttons change nothing themselves: they emit the
 * topic's id and leave the ticking or the phrase request to whoever is connected.
 */
#include "assist/views/PlannedTopicRow.h"

#include "assist/views/PlannerStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace plannerstyle;

PlannedTopicRow::PlannedTopicRow(
    const PlannedTopic& topic, bool loadingPhrases, bool canAskPhrases, QWidget* parent)
    : QFrame(parent)
{
    // The name ties the style to this frame alone. QLabel is a QFrame too, so a bare QFrame
    // selector would also give the labels inside the row a background and round corners.
    setObjectName(QStringLiteral("topicRow"));
    setStyleSheet(QStringLiteral("QFrame#topicRow { border-radius: 6px; background: %1; }")
                      .arg(topic.isDone ? QStringLiteral("rgba(52,199,89,0.06)")
                                        : QStringLiteral("rgba(142,142,147,0.06)")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* check = new QToolButton;
    check->setAutoRaise(true);
    check->setIcon(topic.isDone ? icon(QStringLiteral("checkmark.circle.fill"), kGreen, 18)
                                : icon(QStringLiteral("circle"), kGray, 18));
    check->setAccessibleName(topic.isDone ? QStringLiteral("済") : QStringLiteral("未"));
    // topic is a reference that may be gone by the time of a click, so the handlers hold their own
    // copy of the id.
    const QString id = topic.id;
    connect(check, &QToolButton::clicked, this, [this, id] { Q_EMIT doneToggled(id); });
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(topic.title);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setStrikeOut(topic.isDone);
    f.setWeight(QFont::Medium);
    title->setFont(f);
    if (topic.isDone)
        title->setStyleSheet(QStringLiteral("color: palette(mid);"));
    // A suggested title sits in a line of its own with the mark; otherwise it goes straight into
    // the column. Either way it is the same label, already styled for done or open.
    if (topic.isSuggested) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        auto* sparkle = new QLabel;
        sparkle->setObjectName(QStringLiteral("suggestedMark"));
        sparkle->setPixmap(icon(QStringLiteral("sparkles"), kPurple, 12).pixmap(12, 12));
        line->addWidget(sparkle);
        line->addWidget(title, 1);
        texts->addLayout(line);
    } else {
        texts->addWidget(title);
    }
    if (!topic.note.isEmpty())
        texts->addWidget(smallLabel(topic.note));
    auto* phrases = new QToolButton;
    phrases->setAutoRaise(true);
    phrases->setToolTip(QStringLiteral("この話題を広げるキーフレーズを生成"));
    // The dots replace the icon while phrases are being made. They do not disable the button,
    // which depends on canAskPhrases alone. A paler bulb means the topic has no phrases yet.
    if (loadingPhrases)
        phrases->setText(QStringLiteral("…"));
    else
        phrases->setIcon(icon(QStringLiteral("lightbulb"),
            topic.keyPhrases.isEmpty() ? kPurple.lighter(140) : kPurple));
    phrases->setEnabled(canAskPhrases);
    connect(phrases, &QToolButton::clicked, this, [this, id] { Q_EMIT keyPhrasesRequested(id); });
    head->addWidget(check, 0, Qt::AlignTop);
    head->addLayout(texts, 1);
    head->addWidget(phrases, 0, Qt::AlignTop);
    column->addLayout(head);
    if (!topic.keyPhrases.isEmpty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("phraseBox"));
        box->setStyleSheet(QStringLiteral(
            "QFrame#phraseBox { border-radius: 6px; background: rgba(175,82,222,0.06); }"));
        // Constructed on box, so this layout belongs to it and the labels added below become its
        // children.
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(8, 8, 8, 8);
        lines->setSpacing(4);
        for (const QString& phrase : topic.keyPhrases) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            auto* bubble = new QLabel;
            bubble->setPixmap(icon(QStringLiteral("quote.bubble"), kPurple, 12).pixmap(12, 12));
            line->addWidget(bubble, 0, Qt::AlignTop);
            line->addWidget(smallLabel(phrase, -2, false), 1);
            lines->addLayout(line);
        }
        // Sets the box in from the left by 26, equal to the 18 asked for the check icon plus the
        // head row's spacing of 8.
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(26, 0, 0, 0);
        indent->addWidget(box);
        column->addLayout(indent);
    }
}
