/*
 * Measures and paints a label in one of three ways: elided on one line, wrapped with phrase hints,
 * or as QLabel does. The two predicates that pick the way cannot both hold, since one needs word
 * wrap and the other its absence. On the wrapped path the size hints and the painting build the
 * same string, phrase breaks first and symbol slots second, and start from the same flags, so the
 * size asked for suits what is drawn. Symbol icons are painted last, over their blank slots.
 */
#include "ui/PhraseLabel.h"

#include "model/PhraseBreaker.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace
{

// U+2060 forbids a line break and U+200B allows one, both without width. shownLines strips them,
// so its lines carry no hints.
constexpr QChar kWordJoiner(0x2060);
constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kVariationSelector16(0xFE0F);
// An ideographic space keeps the place of a symbol drawn over it.
constexpr QChar kSymbolSlot(0x3000);

// Emoji the installed fonts lack (they would show as an empty box), and the program's
// symbols drawn in their place.
struct InlineSymbol {
    const char16_t* emoji;
    const char* symbol;
};
constexpr InlineSymbol kInlineSymbols[] = { { u"\U0001F5D1", "trash" } };

// The text as drawn, each known emoji replaced by a slot, with the slots' positions
// and symbols.
QString withSymbolSlots(QString text, QList<std::pair<int, QString>>* slots)
{
    for (const InlineSymbol& entry : kInlineSymbols) {
        const QString emoji = QString::fromUtf16(entry.emoji);
        // "A", the emoji with its variation selector, then "B" fills five UTF-16 units: at is 1,
        // length grows from 2 to 3, and one slot remains at 1. The search goes on just past the
        // slot. Replacing from left to right in a single pass keeps the recorded positions right.
        for (qsizetype at = text.indexOf(emoji); at >= 0; at = text.indexOf(emoji, at + 1)) {
            qsizetype length = emoji.size();
            if (at + length < text.size() && text.at(at + length) == kVariationSelector16)
                ++length;
            text.replace(at, length, kSymbolSlot);
            if (slots)
                slots->append({ int(at), QString::fromLatin1(entry.symbol) });
        }
    }
    return text;
}

// The symbols over their slots, laid out as the painter wraps the text: word wrap at
// the box's width, each line aligned on its own, the block aligned in the box.
void drawSymbols(const QLabel& label, QPainter& painter, const QRect& box, const QString& shown,
    const QList<std::pair<int, QString>>& slots)
{
    // Slot positions index this exact string, so it must be the one the style painted, with the
    // label's font and the same width.
    QTextLayout layout(shown, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Resolves left and right for the layout direction, as drawFlags does for the text; the raw
    // alignment could put icons on the wrong side.
    const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    double top = box.top();
    if (align & Qt::AlignVCenter)
        top += (box.height() - height) / 2;
    else if (align & Qt::AlignBottom)
        top += box.height() - height;
    const QColor ink = label.palette().color(
        label.isEnabled() ? QPalette::Active : QPalette::Disabled, label.foregroundRole());
    for (const auto& [at, symbol] : slots) {
        // A position outside the laid-out lines gives an invalid line, and that symbol is skipped.
        const QTextLine line = layout.lineForTextPosition(at);
        if (!line.isValid())
            continue;
        // Uses the line's own width: in a box 200 wide, a centred line of 120 starts 40 in, a
        // right-aligned one 80 in.
        double left = box.left();
        if (align & Qt::AlignHCenter)
            left += (box.width() - line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            left += box.width() - line.naturalTextWidth();
        const double x = left + line.cursorToX(at);
        const double advance = line.cursorToX(at + 1) - line.cursorToX(at);
        const int size = int(std::min(advance, line.ascent() + line.descent()) * 0.9);
        const QRectF slot(x, top + line.y(), advance, line.height());
        const QPixmap icon = symbols::pixmap(symbol, ink, size, label.devicePixelRatioF());
        painter.drawPixmap(
            QPointF(slot.center().x() - size / 2.0, slot.center().y() - size / 2.0), icon);
    }
}

} // namespace

PhraseLabel::PhraseLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    // wrapsAtPhrases accepts plain text only, and markup in the text is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
}

bool PhraseLabel::wrapsAtPhrases() const
{
    return wordWrap() && textFormat() == Qt::PlainText && containsJapanese(text());
}

bool PhraseLabel::elides() const
{
    return m_elidesOnOneLine && !wordWrap();
}

void PhraseLabel::setElidesOnOneLine(bool on, Qt::TextElideMode mode)
{
    if (on == m_elidesOnOneLine && mode == m_elideMode)
        return;
    m_elidesOnOneLine = on;
    m_elideMode = mode;
    // The minimum size hint depends on elides, so the layout must ask again; update alone would
    // only repaint.
    updateGeometry();
    update();
}

QString PhraseLabel::elidedLine() const
{
    // Must match the box paintEvent draws in. A label narrower than its margins counts as width 0.
    const int m = margin();
    const int width = contentsRect().width() - 2 * m;
    return fontMetrics().elidedText(text(), m_elideMode, std::max(0, width));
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
    // Only the box's size is used, so centring, which just moves it in the measuring area, is
    // dropped.
    const int flags = drawFlags() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QString shown = withSymbolSlots(insertPhraseBreaks(text()), nullptr);
    // A set minimum width also replaces the -1 of sizeHint, so the text is then measured at that
    // width and the narrower trials below are skipped.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const bool tryWidth = width < 0;
    if (tryWidth)
        width = std::min(fm.averageCharWidth() * 80, maximumWidth());
    width -= extra + m.left() + m.right();
    // With a line spacing of 20 and a trial width of 800, a 600 wide line is measured again at
    // 400, becomes two lines and stays so; a 300 wide line skips that step and is measured at 200.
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
    // Width 0 lets a layout shrink the label; sizeHint still reports QLabel's full width.
    if (elides())
        return { 0, QLabel::minimumSizeHint().height() };
    if (!wrapsAtPhrases())
        return QLabel::minimumSizeHint();
    // As wide as the longest phrase, as high as one line at most.
    const QSize hint = sizeForWidth(-1);
    // Width 0 breaks at each allowed place, which leaves the widest unbreakable piece. A set
    // minimum width takes its place through sizeForWidth.
    return { sizeForWidth(0).width(),
        std::min(hint.height(), sizeForWidth(QWIDGETSIZE_MAX).height()) };
}

int PhraseLabel::heightForWidth(int width) const
{
    return wrapsAtPhrases() ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
}

QStringList PhraseLabel::shownLines() const
{
    if (elides())
        return { elidedLine() };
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
        // The line's range includes the space it broke at, which trimmed removes.
        QString part = shown.mid(line.textStart(), line.textLength());
        part.remove(kWordJoiner).remove(kZeroWidthSpace);
        lines.append(part.trimmed());
    }
    layout.endLayout();
    return lines;
}

void PhraseLabel::paintEvent(QPaintEvent* event)
{
    if (elides()) {
        QPainter painter(this);
        // QLabel's own paintEvent is not called on this path, so the frame must be drawn here.
        drawFrame(&painter);
        const int m = margin();
        style()->drawItemText(&painter, contentsRect().adjusted(m, m, -m, -m),
            int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(), isEnabled(),
            elidedLine(), foregroundRole());
        return;
    }
    if (!wrapsAtPhrases()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect box = contentsRect().adjusted(m, m, -m, -m);
    QList<std::pair<int, QString>> slots;
    // The slots are filled while the string is built; drawSymbols needs both from this same call.
    const QString shown = withSymbolSlots(insertPhraseBreaks(text()), &slots);
    style()->drawItemText(
        &painter, box, drawFlags(), palette(), isEnabled(), shown, foregroundRole());
    if (!slots.isEmpty())
        drawSymbols(*this, painter, box, shown, slots);
}
