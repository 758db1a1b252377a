#include "ui/PhraseLabel.h"

#include "model/PhraseBreaker.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace
{

constexpr QChar kWordJoiner(0x2060);
constexpr QChar kZeroWidthSpace(0x200B);

} // namespace

PhraseLabel::PhraseLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

bool PhraseLabel::wrapsAtPhrases() const
{
    return wordWrap() && textFormat() == Qt::PlainText && containsJapanese(text());
}

int PhraseLabel::drawFlags() const
{
    return int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
}

// QLabel's own measure of a wrapped plain text, applied to the text with its phrase
// hints: with no width given it tries a comfortable width, then narrower ones for
// short texts.
QSize PhraseLabel::sizeForWidth(int width) const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    const int extra = 2 * margin();
    const int flags = drawFlags() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QString shown = insertPhraseBreaks(text());
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const bool tryWidth = width < 0;
    if (tryWidth)
        width = std::min(fm.averageCharWidth() * 80, maximumWidth());
    width -= extra + m.left() + m.right();
    QRect box = fm.boundingRect(0, 0, width, 2000, flags, shown);
    if (tryWidth && box.height() < 4 * fm.lineSpacing() && box.width() > width / 2)
        box = fm.boundingRect(0, 0, width / 2, 2000, flags, shown);
    if (tryWidth && box.height() < 2 * fm.lineSpacing() && box.width() > width / 4)
        box = fm.boundingRect(0, 0, width / 4, 2000, flags, shown);
    const QSize size(
        box.width() + extra + m.left() + m.right(), box.height() + extra + m.top() + m.bottom());
    return size.expandedTo(minimumSize());
}

QSize PhraseLabel::sizeHint() const
{
    return wrapsAtPhrases() ? sizeForWidth(-1) : QLabel::sizeHint();
}

QSize PhraseLabel::minimumSizeHint() const
{
    if (!wrapsAtPhrases())
        return QLabel::minimumSizeHint();
    // As wide as the longest phrase, as high as one line at most.
    const QSize hint = sizeForWidth(-1);
    return { sizeForWidth(0).width(),
        std::min(hint.height(), sizeForWidth(QWIDGETSIZE_MAX).height()) };
}

int PhraseLabel::heightForWidth(int width) const
{
    return wrapsAtPhrases() ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
}

QStringList PhraseLabel::shownLines() const
{
    const QString shown = wrapsAtPhrases() ? insertPhraseBreaks(text()) : text();
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    const int width = contentsRect().width() - 2 * margin();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = shown.mid(line.textStart(), line.textLength());
        part.remove(kWordJoiner).remove(kZeroWidthSpace);
        lines.append(part.trimmed());
    }
    layout.endLayout();
    return lines;
}

void PhraseLabel::paintEvent(QPaintEvent* event)
{
    if (!wrapsAtPhrases()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect box = contentsRect().adjusted(m, m, -m, -m);
    style()->drawItemText(&painter, box, drawFlags(), palette(), isEnabled(),
        insertPhraseBreaks(text()), foregroundRole());
}
