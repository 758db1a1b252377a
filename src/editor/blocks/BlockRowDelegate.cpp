/*
 * Measures, lays out and paints the rows of the block list. A row's height is summed from
 * BlockRowHeightInputs, geometry() places the controls inside a row's rectangle, and paint() draws
 * from that geometry, either live or through a kept picture. The paddings and widths in the height
 * sums, in geometry() and in the paint functions repeat one another, so a change to one has to be
 * carried to the others. Text heights, shaped layouts, label widths and row pictures sit in caches
 * that const methods fill while measuring and painting.
 */
#include "editor/blocks/BlockRowDelegate.h"

#include "editor/blocks/BlockEdits.h"
#include "editor/blocks/ShapePictures.h"
#include "model/PhraseBreaker.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kBarHeight = 42;
// A pill sits 8 below the bar's top, and 8 + 26 + 8 makes the bar's 42.
constexpr int kPillHeight = 26;
constexpr int kButtonSize = 20;
constexpr int kPickerWidth = 46;
constexpr int kPickerHeight = 52;
constexpr int kFoldSize = 26;
constexpr int kHandleWidth = 6;
// Added on every side of a trim handle for grabbing it: the 6 drawn become 8 + 6 + 8 = 22 wide.
constexpr int kHandleReach = 8;

// Scales the alpha the colour already has: 0.5 with a factor of 0.4 gives 0.2.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QColor soundColor()
{
    return QColor::fromRgbF(0.608f, 0.549f, 0.91f);
}

QString markerSymbol(MarkerKind kind)
{
    // Without a default case the compiler can warn when a new kind is not handled; the return
    // below covers values outside the enum.
    switch (kind) {
    case MarkerKind::Clap:
    case MarkerKind::Cue:
        return QStringLiteral("hands.clap");
    case MarkerKind::Manual:
        return QStringLiteral("bookmark.fill");
    case MarkerKind::Topic:
        return QStringLiteral("sparkles");
    case MarkerKind::Cut:
        return QStringLiteral("scissors");
    }
    return {};
}

QColor markerKindColor(MarkerKind kind)
{
    return colors::markerColor(enumText(kind));
}

// A cut marker shows as scissors and a coral border on a speech row, not as a chip, so geometry()
// and paintSpeech() both ask for it apart from the other markers.
bool hasCutMarker(const BlockRowValues& v)
{
    return std::any_of(v.markers.cbegin(), v.markers.cend(),
        [](const Marker& m) { return m.kind == MarkerKind::Cut; });
}

// The symbols' pictures by name, colour, size and pixel ratio: the shared cache
// builds a text key of each (the colour's name, the numbers) on every look-up.
struct SymbolKey {
    QString symbol;
    QRgb color = 0;
    int size = 0;
    // Part of the key because a screen of another pixel ratio needs a picture with another number
    // of pixels.
    qreal dpr = 1;
    bool operator==(const SymbolKey&) const = default;
};

// Must hash the fields operator== compares and no others, or equal keys could land apart and miss
// the cache.
size_t qHash(const SymbolKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.symbol, k.color, k.size, k.dpr);
}

QPixmap symbolPixmap(const QString& symbol, const QColor& color, int size, qreal dpr)
{
    // Shared by all delegates and kept until the program ends. Pixmaps are handed out by value,
    // which is a cheap shared copy, so emptying the table cannot take a picture from a caller
    // still drawing it.
    static QHash<SymbolKey, QPixmap> pictures;
    // The shared cache tells colours apart by their 8-bit channels, as here.
    const SymbolKey key { symbol, color.rgba(), size, dpr };
    if (const auto it = pictures.constFind(key); it != pictures.cend())
        return *it;
    // Emptied whole instead of entry by entry: pictures in colours or sizes no longer asked for
    // would otherwise pile up, and those still in use come back on the next paint.
    if (pictures.size() >= 512)
        pictures.clear();
    const QPixmap pm = symbols::pixmap(symbol, color, size, dpr);
    pictures.insert(key, pm);
    return pm;
}

void drawSymbol(
    QPainter& p, const QString& symbol, const QColor& color, const QRect& rect, int size)
{
    const QPixmap pm = symbolPixmap(symbol, color, size, p.device()->devicePixelRatioF());
    if (pm.isNull())
        return;
    // QRect::center() rounds down for even sizes, which the + 1 makes up for: in a 16 wide
    // rectangle at 0 the centre is 7, so a 14 wide symbol starts at 7 - 7 + 1 = 1 and leaves 1
    // free on both sides.
    p.drawPixmap(
        QRect(rect.center().x() - size / 2 + 1, rect.center().y() - size / 2 + 1, size, size), pm);
}

void drawCapsule(QPainter& p, const QRect& rect, const QColor& fill, const QColor& border)
{
    // A fully transparent border gets width 0, so no outline is stroked.
    drawShape(p, rect, rect.height() / 2.0, fill, border, border.alpha() ? 1 : 0);
}

QString pillTitle(BlockRowGeometry::Pill pill)
{
    switch (pill) {
    case BlockRowGeometry::Pill::editText:
        return QStringLiteral("テキスト編集");
    case BlockRowGeometry::Pill::retranscribe:
        return QStringLiteral("再文字起こし");
    case BlockRowGeometry::Pill::split:
        return QStringLiteral("分割");
    case BlockRowGeometry::Pill::remove:
        return QStringLiteral("削除");
    }
    return {};
}

QString pillSymbol(BlockRowGeometry::Pill pill)
{
    switch (pill) {
    case BlockRowGeometry::Pill::editText:
        return QStringLiteral("character.cursor.ibeam");
    case BlockRowGeometry::Pill::retranscribe:
        return QStringLiteral("text.bubble");
    case BlockRowGeometry::Pill::split:
        return QStringLiteral("scissors");
    case BlockRowGeometry::Pill::remove:
        return QStringLiteral("trash");
    }
    return {};
}

// Wraps between phrases (the breaks insertPhraseBreaks puts in) with 4 of line
// spacing; gives the height.
int layoutText(QTextLayout& layout, int width)
{
    QTextOption option;
    // The fallback to breaking anywhere keeps a phrase longer than the line inside the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A very narrow row can leave a tiny or negative width; 20 is the least a line is given.
        line.setLineWidth(std::max(width, 20));
        line.setPosition(QPointF(0, y));
        y += line.height() + 4;
        ++lines;
    }
    layout.endLayout();
    if (lines == 0)
        return int(std::ceil(QFontMetricsF(layout.font()).height()));
    // Each line added 4 after itself, and the last one is not followed by another: three lines of
    // 16 give 3 * 20 - 4 = 56.
    return int(std::ceil(y - 4));
}

} // namespace

// The two width caches build their metrics from font members, and members are initialised in the
// order the class declares them, so the fonts have to be declared before the caches.
BlockRowDelegate::BlockRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_footnote(textFont(TextStyle::footnote))
    , m_caption(textFont(TextStyle::caption))
    , m_captionMedium(textFont(TextStyle::caption, QFont::Medium))
    , m_caption2Bold(textFont(TextStyle::caption2, QFont::Bold))
    , m_callout(textFont(TextStyle::callout, QFont::Medium))
    , m_labelWidths { QFontMetrics(m_caption2Bold), {} }
    , m_durationWidths { QFontMetrics(m_captionMedium), {} }
{
}

// The key is the text alone, so each TextWidths belongs to one font: m_labelWidths to the bold
// caption2 of the chips, m_durationWidths to the medium caption of the silence rows. Measuring
// with one and drawing in the other's font would misplace whatever follows the text.
int BlockRowDelegate::measure(TextWidths& widths, const QString& text)
{
    if (const auto it = widths.widths.constFind(text); it != widths.widths.cend())
        return *it;
    if (widths.widths.size() >= 4096)
        widths.widths.clear();
    const int w = widths.metrics.horizontalAdvance(text);
    widths.widths.insert(text, w);
    return w;
}

QString BlockRowDelegate::silenceDurationText(
    const TranscriptBlock& block, double startOffset, double endOffset)
{
    // The offsets are those of a trim in progress: a block from 2.0 to 5.0 with its start dragged
    // by 0.5 and its end by 0.2 reads 3.0 + 0.2 - 0.5 = 2.7. A block whose end lies before its
    // start counts as 0 before the offsets.
    const double d = std::max(0.0, block.end - block.start) + endOffset - startOffset;
    return QStringLiteral("無音 ") + QString::asprintf("%.1f", d) + QStringLiteral(" 秒");
}

QString BlockRowDelegate::topicCountText(const BlockGroup& group, bool folded)
{
    const qsizetype n = group.blockIDs.size();
    return folded ? QStringLiteral("%1 ブロックを畳み中").arg(n)
                  : QStringLiteral("AI 生成 · %1 ブロック").arg(n);
}

// Keeps plain heights for one width at a time; asking for another width drops them all, since
// every wrap may change. The high limit fits a list that measures rows it is not showing, while
// textLayout() holds the much heavier shaped layouts for rows being painted and stops at about
// 400.
int BlockRowDelegate::textHeight(const QString& text, int width) const
{
    if (width != m_heightsWidth) {
        m_heightsWidth = width;
        m_textHeights.clear();
    }
    if (const auto it = m_textHeights.constFind(text); it != m_textHeights.cend())
        return *it;
    if (m_textHeights.size() > 50000)
        m_textHeights.clear();
    QTextLayout layout(insertPhraseBreaks(text), m_footnote);
    const int h = layoutText(layout, width);
    m_textHeights.insert(text, h);
    return h;
}

// The reference points into the cache and lasts until a later call empties it, for another width
// or a full table, so callers draw with it at once and do not store it.
const QTextLayout& BlockRowDelegate::textLayout(const QString& text, int width, bool struck) const
{
    if (width != m_layoutsWidth) {
        m_layoutsWidth = width;
        m_layouts.clear();
    }
    // The leading character keeps the struck and the plain layout of one text apart, as the
    // strike-out is part of the layout's font.
    const QString key = (struck ? u'S' : u'-') + text;
    if (const auto it = m_layouts.constFind(key); it != m_layouts.cend())
        return **it;
    // Emptied before the insertion, so the layout returned below is still in the table.
    if (m_layouts.size() > 400)
        m_layouts.clear();
    QFont font = m_footnote;
    font.setStrikeOut(struck);
    // Held by shared_ptr because QTextLayout cannot be copied, while the hash needs values that
    // can.
    auto layout = std::make_shared<QTextLayout>(insertPhraseBreaks(text), font);
    // A kept layout keeps its shaped glyphs too: else every draw shapes the text again.
    layout->setCacheEnabled(true);
    layoutText(*layout, width);
    m_layouts.insert(key, layout);
    return *layout;
}

// The part of a row's values that its height depends on. sizeHint() sees nothing else, so a new
// feature that changes a row's height needs its input copied here and used in rowHeight() or
// cardHeight().
BlockRowHeightInputs BlockRowDelegate::heightInputsOf(const BlockRowValues& v)
{
    BlockRowHeightInputs h;
    h.isHeader = v.item.kind == DisplayItem::Kind::header;
    h.isFirst = v.isFirst;
    h.kind = v.item.block.kind;
    h.text = v.item.block.text;
    h.showsActionBar = v.showsActionBar;
    h.hasStrip = v.audioPath.has_value();
    h.hasFocusPicker = v.hasFocusPicker;
    return h;
}

// Silence and sound cards are one header line with 6 or 7 above and below, the same paddings
// geometry() hands to handles(). A speech card depends on its wrapped text, so the width left for
// text is worked out first.
int BlockRowDelegate::cardHeight(const BlockRowHeightInputs& h) const
{
    switch (h.kind) {
    case BlockKind::Silence:
        return 6 + kHeaderLineHeight + 6;
    case BlockKind::Sound:
        return 7 + kHeaderLineHeight + 7;
    case BlockKind::Speech:
        break;
    }
    // The 24 is the card's inner padding of 12 on both sides. A picker takes 46 + 12 = 58 more:
    // 700 inside the padding leaves 642 for text and strip.
    const int inner
        = m_rowWidth - 2 * kOuterPadding - 24 - (h.hasFocusPicker ? kPickerWidth + 12 : 0);
    const int textWidth = inner - (h.hasStrip ? stripWidth(inner) + 12 : 0);
    // Text, picker and strip stand side by side, so the tallest decides. With a picker the content
    // is at least 52 and the card at least 12 + 52 + 12 = 76, even for one line of text.
    int content = kHeaderLineHeight + 5 + textHeight(h.text, textWidth);
    if (h.hasFocusPicker)
        content = std::max(content, kPickerHeight);
    if (h.hasStrip)
        content = std::max(content, kStripMinHeight);
    return 12 + content + 12;
}

int BlockRowDelegate::stripWidth(int content)
{
    // A narrow row (a small window, room given to the floating controls) keeps half
    // its width for the text.
    return std::clamp(content / 2, kStripNarrowWidth, kStripWidth);
}

int BlockRowDelegate::rowHeight(const BlockRowValues& v) const
{
    return rowHeight(heightInputsOf(v));
}

// Each row carries the spacing below itself, and the first also the padding above it. geometry()
// starts from the same top offset; a header is 12 + 26 plus the spacing.
int BlockRowDelegate::rowHeight(const BlockRowHeightInputs& h) const
{
    const int top = h.isFirst ? kOuterPadding : 0;
    if (h.isHeader)
        return top + 12 + kFoldSize + kSpacing;
    return top + cardHeight(h) + (h.showsActionBar ? kSpacing + kBarHeight : 0) + kSpacing;
}

QSize BlockRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)option;
    // The list relays every row on a change: read the list's cache without a QVariant.
    if (const auto* model = qobject_cast<const BlockListModel*>(index.model())) {
        const BlockRowHeightInputs& h = model->cachedHeightInputs(index.row());
        // The height is stored back into the model's cache through a const reference. Only the
        // width is compared, so a stored height holds just as long as the row's other inputs stay
        // the same.
        if (h.measured.width != m_rowWidth)
            h.measured = { m_rowWidth, rowHeight(h) };
        return { m_rowWidth, h.measured.height };
    }
    // Any other model, such as a proxy in between, is asked through its role and measured on every
    // call.
    return { m_rowWidth,
        rowHeight(index.data(BlockListModel::HeightInputsRole).value<BlockRowHeightInputs>()) };
}

BlockStripInput BlockRowDelegate::stripInput(const BlockRowValues& v) const
{
    return { v.item.block, v.audioPath.value_or(QString()), m_clock, v.isCurrent, v.prevEnd,
        v.nextStart };
}

BlockRowGeometry BlockRowDelegate::geometry(const QRect& rect, const BlockRowValues& v) const
{
    return geometry(rect, v, true);
}

// Places a row's controls in the coordinates of rect. What a row does not have stays an empty
// rectangle, and the painters test for that instead of asking the row's kind again. withChips
// false skips the text measuring behind the marker chips and leaves the rest unchanged.
BlockRowGeometry BlockRowDelegate::geometry(
    const QRect& rect, const BlockRowValues& v, bool withChips) const
{
    BlockRowGeometry g;
    const int top = rect.top() + (v.isFirst ? kOuterPadding : 0);
    const int left = rect.left() + kOuterPadding;
    const int width = rect.width() - 2 * kOuterPadding;
    if (v.item.kind == DisplayItem::Kind::header) {
        g.card = QRect(left, top + 12, width, kFoldSize);
        g.fold = QRect(left, top + 12, kFoldSize, kFoldSize);
        return g;
    }
    const TranscriptBlock& b = v.item.block;
    g.card = QRect(left, top, width, cardHeight(heightInputsOf(v)));
    if (v.showsActionBar) {
        // QRect::bottom() is the last row of pixels inside, hence the + 1: a card at 0 with height
        // 32 ends at 31, and the spacing starts at 32.
        g.bar = QRect(left, g.card.bottom() + 1 + kSpacing, width, kBarHeight);
        // The order here is the order from left to right. Speech gets edit, split and remove;
        // silence gets retranscribe, split and remove; a sound gets remove alone.
        QList<BlockRowGeometry::Pill> pills;
        if (b.kind == BlockKind::Speech)
            pills.append(BlockRowGeometry::Pill::editText);
        if (b.kind == BlockKind::Silence)
            pills.append(BlockRowGeometry::Pill::retranscribe);
        if (b.kind != BlockKind::Sound)
            pills.append(BlockRowGeometry::Pill::split);
        pills.append(BlockRowGeometry::Pill::remove);
        const QFontMetrics fm(textFont(TextStyle::caption, QFont::DemiBold));
        int x = g.bar.left() + 8;
        for (const auto pill : pills) {
            // Padding 11, symbol 13, gap 5, title, padding 11: a title 40 wide makes a pill of 80.
            // paintBar() draws with the same offsets and font, so both change together.
            const int w = 11 + 13 + 5 + fm.horizontalAdvance(pillTitle(pill)) + 11;
            g.pills.append({ QRect(x, g.bar.top() + 8, w, kPillHeight), pill });
            x += w + 8;
        }
    }
    // Stores the enlarged grab areas, not the drawn bars, and returns the padded card the buttons
    // are placed from. paintSilence() and paintSound() work out the visible bars again from the
    // same paddings.
    const auto handles = [&](int padX, int padY) {
        const QRect inner = g.card.adjusted(padX, padY, -padX, -padY);
        const QRect lead(inner.left(), inner.top(), kHandleWidth, inner.height());
        const QRect trail(
            inner.right() - kHandleWidth + 1, inner.top(), kHandleWidth, inner.height());
        g.leadingHandle = lead.adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
        g.trailingHandle = trail.adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
        return inner;
    };
    // right is the last pixel of the trash button, not one past it. The gains button lies 20 + 6 =
    // 26 further left.
    const auto buttonsAt = [&](int right, int centreY, bool gains) {
        g.trash
            = QRect(right - kButtonSize + 1, centreY - kButtonSize / 2, kButtonSize, kButtonSize);
        if (gains)
            g.gains = g.trash.translated(-(kButtonSize + 6), 0);
    };
    if (b.kind == BlockKind::Silence) {
        const QRect inner = handles(12, 6);
        buttonsAt(inner.right() - kHandleWidth - 10, inner.center().y(), v.hasChannelButton);
        return g;
    }
    if (b.kind == BlockKind::Sound) {
        // With a gap of 8 the trash ends at inner.right() - 14, and the trailing handle's grab
        // area begins at inner.right() - 13. A smaller gap would make the two overlap.
        const QRect inner = handles(10, 7);
        buttonsAt(inner.right() - kHandleWidth - 8, inner.center().y(), false);
        return g;
    }
    // Speech rows never call handles(), so their trim handle rectangles stay empty.
    const QRect inner = g.card.adjusted(12, 12, -12, -12);
    int x = inner.left();
    if (v.hasFocusPicker) {
        g.picker = QRect(x, inner.top(), kPickerWidth, kPickerHeight);
        x += kPickerWidth + 12;
    }
    int right = inner.right();
    if (v.audioPath) {
        // What is left after the picker, the same content width cardHeight() passes to
        // stripWidth() when the row is m_rowWidth wide; a different sum would give the strip
        // another width than the text was measured for.
        const int width = stripWidth(inner.right() + 1 - x);
        g.strip = QRect(inner.right() - width + 1, inner.top(), width,
            std::max(kStripMinHeight, inner.height()));
        right = g.strip.left() - 12;
    }
    g.text = QRect(x, inner.top() + kHeaderLineHeight + 5, right - x + 1,
        inner.height() - kHeaderLineHeight - 5);
    // Centred on the header line, not on the card, so the buttons stay at the top however many
    // lines the text has.
    buttonsAt(right, inner.top() + kHeaderLineHeight / 2, v.hasChannelButton);
    // Marker chips sit in the header line after the time range; without a chip to
    // place, nothing there needs measuring.
    const bool hasChips = std::any_of(v.markers.cbegin(), v.markers.cend(),
        [](const Marker& m) { return m.kind != MarkerKind::Cut; });
    if (!withChips || !hasChips)
        return g;
    const QFontMetrics capt(m_caption);
    // From here hx repeats the steps by which paintSpeech() moves its x: a speaker label 40 wide
    // adds 8 + 6 + 5 + 40 + 8 = 67 for the chip and 8 for the gap. If the two sums part, the
    // marker chips land on the labels or the time range.
    int hx = x;
    if (hasCutMarker(v))
        hx += 14 + 8;
    if (b.speaker)
        hx += 8 + 6 + 5 + measure(m_labelWidths, *b.speaker) + 8 + 8;
    if (v.focusLabel)
        hx += 7 + 10 + 4 + measure(m_labelWidths, *v.focusLabel) + 7 + 8;
    hx += capt.horizontalAdvance(rowTimeText(b.start) + QStringLiteral(" – ") + rowTimeText(b.end))
        + 8;
    for (const Marker& m : v.markers) {
        if (m.kind == MarkerKind::Cut)
            continue;
        const int w = 7 + 12 + 4 + measure(m_labelWidths, m.label) + 7;
        g.markerChips.append({ QRect(hx, inner.top() + 1, w, kHeaderLineHeight - 2), m });
        hx += w + 8;
    }
    return g;
}

// A row goes through up to three stages: drawn straight at first, drawn into a picture when it
// comes again with the same values, size and pixel ratio, and from then on copied from that
// picture. The playing row and empty rectangles skip the cache.
void BlockRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list's own model gives the values straight: through a QVariant they are
    // copied twice more, every row of every paint.
    const auto* model = qobject_cast<const BlockListModel*>(index.model());
    const BlockRowValues v = model && index.isValid() && index.row() < model->rowCount()
        ? model->rowValues(index.row())
        : index.data(BlockListModel::RowValuesRole).value<BlockRowValues>();
    QPainter& p = *painter;
    // The playing row is drawn live: its playhead moves and its glow reaches past it.
    if (v.isCurrent || option.rect.isEmpty()) {
        paintRow(p, v, geometry(option.rect, v), true);
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    // Two different answers mean no picture: a null pointer sends the row to straight painting, a
    // null pixmap says that one may be made now. Making one also needs m_picturesLeft above zero,
    // which bounds the extra work; without it the row is painted straight.
    const QPixmap* cached = m_rows.find(v, option.rect.size(), dpr);
    if (!cached || (cached->isNull() && m_picturesLeft <= 0)) {
        paintRow(p, v, geometry(option.rect, v), true);
        return;
    }
    // A kept picture holds the header line: its chips, measured text by text, are
    // placed only for a new picture.
    const BlockRowGeometry g = geometry(option.rect, v, cached->isNull());
    if (cached->isNull()) {
        --m_picturesLeft;
        // Painted a second time unchanged: kept as a picture from now on.
        QPixmap picture(option.rect.size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        // The geometry is in the list's coordinates; the shift puts the row's corner at the
        // picture's origin, which lets the picture be drawn wherever the row scrolls to.
        pp.translate(-option.rect.topLeft());
        paintRow(pp, v, g, false);
        pp.end();
        // Drawn before it is moved into the cache, since the move leaves the local pixmap without
        // its content. cached is not touched after keep(), which may change the table it points
        // into.
        p.drawPixmap(option.rect.topLeft(), picture);
        m_rows.keep(v, std::move(picture));
    } else {
        p.drawPixmap(option.rect.topLeft(), *cached);
    }
    // The strip's peaks arrive later and its playhead moves: drawn over the picture.
    if (!g.strip.isEmpty() && m_strip) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Painting into the picture left this painter's state alone, so the fading of a deleted
        // row is set again to match paintSpeech().
        p.setOpacity(v.item.block.isDeleted ? 0.6 : 1.0);
        m_strip->paint(p, g.strip, stripInput(v));
        p.restore();
    }
}

// The one way into the row painters, for both the screen and a kept picture. withStrip false
// leaves the strip's place bare for paint() to fill afterwards.
void BlockRowDelegate::paintRow(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g, bool withStrip) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (v.item.kind == DisplayItem::Kind::header) {
        paintHeader(p, v, g);
    } else {
        switch (v.item.block.kind) {
        case BlockKind::Speech:
            paintSpeech(p, v, g, withStrip);
            break;
        case BlockKind::Silence:
            paintSilence(p, v, g);
            break;
        case BlockKind::Sound:
            paintSound(p, v, g);
            break;
        }
        // The card painters end at opacity 1, so the bar of a deleted row is not faded along with
        // its card.
        if (!g.bar.isEmpty())
            paintBar(p, v, g);
    }
    p.restore();
}

void BlockRowDelegate::paintHeader(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const
{
    const QColor bright = colors::themeAccentBright();
    const QColor light = colors::themeAccentLight();
    // Fold chevron, pointing down while open.
    p.save();
    // Moving the origin to the button's centre first makes the chevron turn in place; rotated
    // about the row's origin it would swing away.
    p.translate(QRectF(g.fold).center());
    if (!v.isFolded)
        p.rotate(90);
    drawSymbol(p, QStringLiteral("chevron.right"), bright, QRect(-8, -8, 16, 16), 14);
    p.restore();
    int x = g.fold.right() + 1 + 9;
    const QRect badge(x, g.card.center().y() - 10, 20, 20);
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, alpha(light, 0.35));
    fill.setColorAt(1, alpha(light, 0.12));
    QPainterPath path;
    path.addRoundedRect(badge, 7, 7);
    p.fillPath(path, fill);
    p.strokePath(path, QPen(alpha(light, 0.45), 1));
    drawSymbol(p, QStringLiteral("sparkles"), bright, badge, 12);
    x = badge.right() + 1 + 9;

    const QFont titleFont = textFont(TextStyle::subheadline, QFont::Bold);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(v.item.group.title);
    // At least 1 long, so that an empty title does not give a gradient without length.
    QLinearGradient titleFill(x, 0, x + std::max(titleWidth, 1), 0);
    titleFill.setColorAt(0, bright);
    titleFill.setColorAt(1, light);
    p.setFont(titleFont);
    p.setPen(QPen(QBrush(titleFill), 1));
    // Keeps 140 free at the right for the count and the rule: with x at 70 and the card ending at
    // 600 the title may take 390. The floor of 40 wins on narrow rows.
    const int available = std::max(40, g.card.right() - x - 140);
    // Ends at the title's own width when that is shorter than the room, so the count follows right
    // after the text and not at the end of the space kept for it.
    const QRect titleRect(x, g.card.top(), std::min(titleWidth + 6, available), g.card.height());
    p.drawText(QRect(x, g.card.top(), available, g.card.height()), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(titleFont).elidedText(v.item.group.title, Qt::ElideRight, available));
    x = titleRect.right() + 1 + 9;

    const QString count = topicCountText(v.item.group, v.isFolded);
    p.setFont(textFont(TextStyle::caption2));
    p.setPen(colors::themeInk(45));
    const int countWidth = QFontMetrics(p.font()).horizontalAdvance(count);
    p.drawText(QRect(x, g.card.top(), countWidth + 2, g.card.height()), Qt::AlignVCenter, count);
    x += countWidth + 9;
    if (x < g.card.right()) {
        QLinearGradient rule(x, 0, g.card.right(), 0);
        rule.setColorAt(0, alpha(light, 0.35));
        rule.setColorAt(1, Qt::transparent);
        p.fillRect(QRect(x, g.card.center().y(), g.card.right() - x, 1), rule);
    }
}

// Paints from back to front: glow, card, picker, header line, buttons, text, strip. The opacity
// set at the start fades all of these for a deleted block.
void BlockRowDelegate::paintSpeech(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g, bool withStrip) const
{
    const TranscriptBlock& b = v.item.block;
    const bool cut = hasCutMarker(v);
    const QColor ink = colors::themeInk();
    const QColor light = colors::themeAccentLight();
    p.setOpacity(b.isDeleted ? 0.6 : 1.0);
    if (v.isCurrent) {
        // The glow of the block being played.
        for (int i = 4; i >= 1; --i) {
            QPainterPath glow;
            glow.addRoundedRect(QRectF(g.card).adjusted(-i * 2, -i * 2 + 6, i * 2, i * 2 + 6),
                12 + i * 2, 12 + i * 2);
            p.fillPath(glow, alpha(colors::themeAccent(), 0.25 / 6));
        }
    }
    // The first match wins, and the two chains rank differently: deletion comes first for the fill
    // but has no say in the border, so a deleted block being played is red inside with the playing
    // border.
    const QColor fill = b.isDeleted ? alpha(colors::brandRed(), 0.1)
        : v.isCurrent               ? alpha(light, 0.1)
        : v.isSelected              ? alpha(ink, 0.08)
                                    : colors::themeBgBottomSoft();
    const QColor border = v.isTranscribing ? light
        : v.isCurrent                      ? alpha(light, 0.5)
        : v.isSelected                     ? alpha(ink, 0.25)
        : cut                              ? alpha(colors::brandCoral(), 0.6)
                                           : alpha(ink, 0.09);
    const bool thick = v.isSelected || v.isCurrent || v.isTranscribing || cut;
    drawShape(p, g.card, 12, fill, border, thick ? 1.5 : 1);

    if (!g.picker.isEmpty()) {
        const QColor tile = v.focusLabel ? colors::themeAccentBright() : alpha(ink, 0.55);
        drawShape(p, g.picker, 9, alpha(ink, 0.06), alpha(ink, 0.12), 1);
        drawSymbol(p, QStringLiteral("video.fill"), tile,
            QRect(g.picker.left(), g.picker.top() + 6, g.picker.width(), 16), 14);
        QFont small = textFont(TextStyle::caption2, QFont::Bold);
        small.setPixelSize(8);
        p.setFont(small);
        p.setPen(tile);
        p.drawText(QRect(g.picker.left() + 2, g.picker.top() + 22, g.picker.width() - 4, 12),
            Qt::AlignCenter,
            QFontMetrics(small).elidedText(v.focusLabel.value_or(QStringLiteral("自動")),
                Qt::ElideRight, g.picker.width() - 4));
        drawSymbol(p, QStringLiteral("chevron.down"), tile,
            QRect(g.picker.left(), g.picker.top() + 36, g.picker.width(), 10), 8);
    }

    // Header line.
    const int lineTop = g.card.top() + 12;
    const QRect line(g.text.left(), lineTop, g.trash.left() - g.text.left(), kHeaderLineHeight);
    p.save();
    p.setClipRect(line.adjusted(0, -2, -((g.gains.isEmpty() ? 0 : kButtonSize + 6) + 4), 2));
    int x = line.left();
    if (cut) {
        drawSymbol(p, QStringLiteral("scissors"), colors::brandCoral(),
            QRect(x, lineTop, 14, kHeaderLineHeight), 12);
        x += 14 + 8;
    }
    if (b.speaker) {
        const QColor c = speakerColor(*b.speaker, colors::themeSpeakerPalette());
        const int w = 8 + 6 + 5 + measure(m_labelWidths, *b.speaker) + 8;
        const QRect chip(x, lineTop + 1, w, kHeaderLineHeight - 2);
        drawCapsule(p, chip, alpha(c, 0.18), alpha(c, 0.4));
        drawDot(p, QRectF(chip.left() + 8, chip.center().y() - 2.5, 6, 6), c);
        p.setFont(m_caption2Bold);
        p.setPen(c);
        p.drawText(chip.adjusted(8 + 6 + 5, 0, 0, 0), Qt::AlignVCenter, *b.speaker);
        x += w + 8;
    }
    if (v.focusLabel) {
        const QColor c = colors::themeAccentBright();
        const int w = 7 + 10 + 4 + measure(m_labelWidths, *v.focusLabel) + 7;
        const QRect chip(x, lineTop + 1, w, kHeaderLineHeight - 2);
        drawCapsule(p, chip, alpha(light, 0.18), alpha(light, 0.4));
        drawSymbol(p, QStringLiteral("person.crop.rectangle"), c,
            QRect(chip.left() + 7, chip.top(), 10, chip.height()), 9);
        p.setFont(m_caption2Bold);
        p.setPen(c);
        p.drawText(chip.adjusted(7 + 10 + 4, 0, 0, 0), Qt::AlignVCenter, *v.focusLabel);
        x += w + 8;
    }
    const QString range = rowTimeText(b.start + v.dragStartOffset) + QStringLiteral(" – ")
        + rowTimeText(b.end + v.dragEndOffset);
    p.setFont(m_caption);
    p.setPen(alpha(ink, 0.45));
    p.drawText(QRect(x, lineTop, 400, kHeaderLineHeight), Qt::AlignVCenter, range);
    for (const auto& [rect, m] : g.markerChips) {
        const QColor c = markerKindColor(m.kind);
        drawCapsule(p, rect, alpha(c, 0.16), alpha(c, 0.4));
        drawSymbol(
            p, markerSymbol(m.kind), c, QRect(rect.left() + 7, rect.top(), 12, rect.height()), 10);
        p.setFont(textFont(TextStyle::caption2, QFont::DemiBold));
        p.setPen(c);
        p.drawText(rect.adjusted(7 + 12 + 4, 0, 0, 0), Qt::AlignVCenter, m.label);
    }
    if (v.isCurrent) {
        // Follows the last marker chip, or the time range if there is none. right() is the last
        // pixel inside the chip, so + 9 leaves the same gap of 8 as elsewhere in the line.
        const int after = g.markerChips.isEmpty()
            ? x + QFontMetrics(m_caption).horizontalAdvance(range) + 8
            : g.markerChips.last().first.right() + 9;
        QFont heavy = textFont(TextStyle::caption2, QFont::Black);
        heavy.setPixelSize(9);
        const int w
            = 8 + 5 + 4 + QFontMetrics(heavy).horizontalAdvance(QStringLiteral("再生中")) + 8;
        const QRect chip(after, lineTop + 2, w, kHeaderLineHeight - 4);
        const QColor coral = colors::brandCoral();
        drawCapsule(p, chip, alpha(coral, 0.16), alpha(coral, 0.45));
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(coral, 0.5));
        p.drawEllipse(QRectF(chip.left() + 6, chip.center().y() - 3.5, 8, 8));
        p.setBrush(coral);
        p.drawEllipse(QRectF(chip.left() + 8, chip.center().y() - 1.5, 5, 5));
        p.setFont(heavy);
        p.setPen(coral);
        p.drawText(chip.adjusted(8 + 5 + 4, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("再生中"));
    }
    // Takes the clip away before the buttons and the text, which lie outside it. The opacity was
    // set before the save and stays in force.
    p.restore();
    if (!g.gains.isEmpty()) {
        const bool active = hasActiveChannelGains(b.channelGains);
        const QPalette pal = QGuiApplication::palette();
        drawSymbol(p, QStringLiteral("slider.horizontal.3"),
            active ? colors::themeAccent() : alpha(ink, 0.5), g.gains, 14);
        (void)pal;
    }
    drawSymbol(p,
        b.isDeleted ? QStringLiteral("arrow.uturn.backward.circle") : QStringLiteral("trash"),
        b.isDeleted ? light : alpha(ink, 0.5), g.trash, 15);

    // The text, wrapped between phrases.
    p.setPen(b.isDeleted ? alpha(ink, 0.4) : v.isCurrent ? ink : alpha(ink, 0.92));
    textLayout(b.text, g.text.width(), b.isDeleted).draw(&p, g.text.topLeft());

    // False while a picture is being made: peaks and playhead frozen into it would go stale.
    if (withStrip && !g.strip.isEmpty() && m_strip) {
        p.setOpacity(b.isDeleted ? 0.6 : 1.0);
        m_strip->paint(p, g.strip, stripInput(v));
    }
    p.setOpacity(1);
}

void BlockRowDelegate::paintSilence(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const
{
    const TranscriptBlock& b = v.item.block;
    const QColor ink = colors::themeInk();
    const QColor light = colors::themeAccentLight();
    p.setOpacity(b.isDeleted ? 0.45 : 0.85);
    drawShape(p, g.card, 10, alpha(colors::themeBgBottom(), 0.2),
        alpha(ink, v.isCurrent || v.isSelected ? 0.3 : 0.14), 1, Qt::DashLine);
    // The same 12 and 6 that geometry() gives to handles(), so the visible bars lie in the middle
    // of their grab areas.
    const QRect inner = g.card.adjusted(12, 6, -12, -6);
    const QRect lead(inner.left(), inner.top(), kHandleWidth, inner.height());
    const QRect trail(inner.right() - kHandleWidth + 1, inner.top(), kHandleWidth, inner.height());
    drawShape(p, lead, 2, alpha(light, 0.6), Qt::transparent, 0);
    drawShape(p, trail, 2, alpha(light, 0.6), Qt::transparent, 0);
    int x = lead.right() + 1 + 10;
    if (v.isTranscribing) {
        p.setPen(QPen(light, 2));
        // Angles count in sixteenths of a degree and a negative span runs clockwise: from the top
        // through three quarters, leaving the upper left quarter open.
        p.drawArc(QRect(x, inner.center().y() - 6, 12, 12), 90 * 16, -270 * 16);
        x += 12 + 10;
        p.setFont(m_captionMedium);
        p.setPen(light);
        const QString t = QStringLiteral("この区間を文字起こし中…");
        p.drawText(QRect(x, inner.top(), 400, inner.height()), Qt::AlignVCenter, t);
        x += QFontMetrics(m_captionMedium).horizontalAdvance(t) + 10;
    } else {
        drawSymbol(p, QStringLiteral("speaker.slash"), alpha(ink, 0.5),
            QRect(x, inner.top(), 14, inner.height()), 12);
        x += 14 + 10;
    }
    const QString duration = silenceDurationText(b, v.dragStartOffset, v.dragEndOffset);
    p.setFont(m_captionMedium);
    p.setPen(alpha(ink, 0.65));
    m_texts.draw(p, QRect(x, inner.top(), 300, inner.height()), Qt::AlignVCenter, duration);
    // m_durationWidths measures in the medium caption font set above; a change of that font has to
    // reach both.
    x += measure(m_durationWidths, duration) + 10;
    const QString range = rowTimeText(b.start + v.dragStartOffset) + QStringLiteral(" – ")
        + rowTimeText(b.end + v.dragEndOffset);
    p.setFont(textFont(TextStyle::caption2));
    p.setPen(alpha(ink, 0.4));
    p.drawText(QRect(x, inner.top(), 300, inner.height()), Qt::AlignVCenter, range);
    // Only the markers come after the range, so without them its width need not be measured.
    if (!v.markers.isEmpty())
        x += QFontMetrics(p.font()).horizontalAdvance(range) + 10;
    // Unlike on a speech row, cut markers are drawn here along with the others, all as bare
    // symbols without their labels.
    for (const Marker& m : v.markers) {
        drawSymbol(p, markerSymbol(m.kind), markerKindColor(m.kind),
            QRect(x, inner.top(), 12, inner.height()), 11);
        x += 12 + 10;
    }
    if (!g.gains.isEmpty())
        drawSymbol(p, QStringLiteral("slider.horizontal.3"),
            hasActiveChannelGains(b.channelGains) ? colors::themeAccent() : alpha(ink, 0.5),
            g.gains, 14);
    drawSymbol(p,
        b.isDeleted ? QStringLiteral("arrow.uturn.backward.circle") : QStringLiteral("trash"),
        b.isDeleted ? light : alpha(ink, 0.5), g.trash, 15);
    p.setOpacity(1);
}

void BlockRowDelegate::paintSound(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const
{
    const TranscriptBlock& b = v.item.block;
    const QColor ink = colors::themeInk();
    const QColor sound = soundColor();
    const bool marked = v.isSelected || v.isCurrent;
    p.setOpacity(b.isDeleted ? 0.5 : 1);
    drawShape(p, g.card, 10, alpha(sound, b.isDeleted ? 0.06 : 0.14),
        alpha(sound, marked ? 0.7 : 0.4), marked ? 1.5 : 1);
    // Repeats the paddings of handles(10, 7) in geometry(), which also places the trash for this
    // card.
    const QRect inner = g.card.adjusted(10, 7, -10, -7);
    const QRect lead(inner.left(), inner.top(), kHandleWidth, inner.height());
    const QRect trail(inner.right() - kHandleWidth + 1, inner.top(), kHandleWidth, inner.height());
    drawShape(p, lead, 2, alpha(colors::themeAccentLight(), 0.6), Qt::transparent, 0);
    drawShape(p, trail, 2, alpha(colors::themeAccentLight(), 0.6), Qt::transparent, 0);
    int x = lead.right() + 1 + 8;
    drawSymbol(
        p, QStringLiteral("music.note"), sound, QRect(x, inner.top(), 14, inner.height()), 12);
    x += 14 + 8;
    QFont title = m_callout;
    title.setStrikeOut(b.isDeleted);
    p.setFont(title);
    p.setPen(b.isDeleted ? alpha(ink, 0.4) : ink);
    p.drawText(QRect(x, inner.top(), 400, inner.height()), Qt::AlignVCenter, b.text);
    x += QFontMetrics(title).horizontalAdvance(b.text) + 8;
    // The same sum as in silenceDurationText(), so the figure follows a trim while it is being
    // dragged.
    const double d = std::max(0.0, b.end - b.start) + v.dragEndOffset - v.dragStartOffset;
    const QString duration = QString::asprintf("%.1f", d) + QStringLiteral(" 秒");
    p.setFont(m_caption);
    p.setPen(alpha(ink, 0.5));
    p.drawText(QRect(x, inner.top(), 200, inner.height()), Qt::AlignVCenter, duration);
    x += QFontMetrics(m_caption).horizontalAdvance(duration) + 8;
    QFont badgeFont = textFont(TextStyle::caption2, QFont::Bold);
    badgeFont.setPixelSize(9);
    const QString badge = QStringLiteral("SE — ミキサー非適用");
    // The 12 is 6 of padding on each side of the centred text.
    const QRect badgeRect(
        x, inner.center().y() - 8, QFontMetrics(badgeFont).horizontalAdvance(badge) + 12, 16);
    drawCapsule(p, badgeRect, alpha(sound, 0.15), Qt::transparent);
    p.setFont(badgeFont);
    p.setPen(alpha(sound, 0.95));
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    drawSymbol(p,
        b.isDeleted ? QStringLiteral("arrow.uturn.backward.circle") : QStringLiteral("trash"),
        b.isDeleted ? colors::themeAccentLight() : alpha(ink, 0.5), g.trash, 15);
    p.setOpacity(1);
}

void BlockRowDelegate::paintBar(
    QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const
{
    (void)v;
    drawShape(p, g.bar, 12, alpha(colors::themeAccentLight(), 0.1), Qt::transparent, 0);
    const QFont font = textFont(TextStyle::caption, QFont::DemiBold);
    p.setFont(font);
    // The rectangles come measured from geometry(): the symbol starts 11 in and the title at 11 +
    // 13 + 5 = 29, which leaves the title exactly the width it was measured with.
    for (const auto& [rect, pill] : g.pills) {
        const bool destructive = pill == BlockRowGeometry::Pill::remove;
        const QColor fg = destructive ? colors::brandDanger() : colors::themeInk();
        drawCapsule(p, rect, colors::themeCardFill(), alpha(colors::themeInk(), 0.1));
        drawSymbol(
            p, pillSymbol(pill), fg, QRect(rect.left() + 11, rect.top(), 13, rect.height()), 12);
        p.setPen(fg);
        p.drawText(rect.adjusted(11 + 13 + 5, 0, -11, 0), Qt::AlignVCenter | Qt::AlignLeft,
            pillTitle(pill));
    }
}
