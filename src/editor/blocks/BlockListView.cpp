/*
 * Shows the model's rows in a themed list and turns presses, drags, keys and menus into calls on
 * the controller. Data comes back one way: a change in the controller runs refresh(), which has
 * the model read it again and then updates the header bar, the tour anchors and the viewport. Hit
 * areas come from the delegate's geometry for a row's rectangle and values, so presses, the
 * cursor, menus and anchors agree with each other. A gesture lives from press through move to
 * release in m_stripGesture or m_drag. Layout handlers that Qt can call during construction test
 * for parts not made yet.
 */
#include "editor/blocks/BlockListView.h"

#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockChannelGainsView.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "editor/blocks/BlockStrip.h"
#include "editor/blocks/CaptionEditSheet.h"
#include "editor/common/AnchoredPopover.h"
#include "ui/FocusedControlKeys.h"
#include "ui/MenuText.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeScrollBar.h"
#include "ui/TourAnchors.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

#include <cmath>

namespace
{

// Both the bar's own height and the least top margin of the viewport while the bar is shown, so
// the two must stay one value.
constexpr int kHeaderBarHeight = 30;
// Horizontal pixels a pressed handle must travel before it counts as a drag: a move of 9 changes
// nothing, one of 10 starts the trim.
constexpr int kDragThreshold = 10;

// The header bar: the show-deleted switch at the trailing edge over a divider.
class HeaderBarPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        (void)event;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), colors::themeInk(12));
    }
};

// Popups are windows of their own: they take the window's themed palette by hand.
void adoptTheme(QWidget* popup, const QWidget* from)
{
    popup->setPalette(from->window()->palette());
    popup->setFont(from->window()->font());
}

// Calls itself for submenus, each of which gets the palette and font before it is filled, since
// the text colour below is read from the menu's own palette.
void fillMenu(QMenu* menu, const QList<MenuEntry>& entries)
{
    menu->setToolTipsVisible(true);
    const QColor text = menu->palette().color(QPalette::WindowText);
    for (const MenuEntry& e : entries) {
        const QColor tint = e.destructive ? colors::brandDanger() : text;
        const QIcon icon = e.symbol.isEmpty() ? QIcon() : symbols::icon(e.symbol, tint, 16);
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            QMenu* sub = menu->addMenu(icon, menuName(e.title, menu->fontMetrics()));
            adoptTheme(sub, menu);
            fillMenu(sub, e.children);
            break;
        }
        case MenuEntry::Kind::action: {
            // Titles carry preset, person and marker names as typed.
            QAction* action = menu->addAction(icon, menuName(e.title, menu->fontMetrics()));
            action->setEnabled(e.enabled);
            action->setToolTip(e.toolTip.isEmpty() ? e.title : e.toolTip);
            // An entry without an action stays in the menu but does nothing when chosen. With the
            // menu as context, the connection ends with the menu.
            if (e.action)
                QObject::connect(action, &QAction::triggered, menu, e.action);
            break;
        }
        }
    }
}

} // namespace

// QListView makes a full item option (the style's look-ups through the style sheet)
// for every row it places: each rectForIndex in list mode asks for one. Nothing can
// change the option within one paint or one search, and the rows' delegate reads only
// its rectangle: there the option is made once.
class BlockListView::SharedItemOption
{
public:
    // The option is dropped at both ends of the scope, so one made under an earlier font, palette
    // or size is never reused. Scopes are not counted: the end of an inner one also stops the
    // sharing for an outer one, whose later rows then each get an option of their own.
    explicit SharedItemOption(BlockListView& view)
        : m_view(view)
    {
        m_view.m_itemOption.reset();
        m_view.m_shareItemOption = true;
    }
    ~SharedItemOption()
    {
        m_view.m_shareItemOption = false;
        m_view.m_itemOption.reset();
    }
    SharedItemOption(const SharedItemOption&) = delete;
    SharedItemOption& operator=(const SharedItemOption&) = delete;

private:
    BlockListView& m_view;
};

// The strip is made in the initialiser list because the delegate, built in the body, takes a plain
// pointer to it.
BlockListView::BlockListView(BlockListController& controller, TourAnchors* anchors, QWidget* parent)
    : QListView(parent)
    , m_controller(controller)
    , m_anchors(anchors)
    , m_strip(std::make_unique<PlaceholderBlockStrip>())
{
    setObjectName(QStringLiteral("blockList"));
    setFrameShape(QFrame::NoFrame);
    // Selection belongs to the controller and reaches the rows as the model's values, so Qt's own
    // selection stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // scrollToBlock() adds row positions in pixels to the scroll bar's value, which is right only
    // while the bar counts pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ThemeScrollBar(Qt::Vertical, this));
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The editor's keys answer on the list, not a list's own moves and type-ahead.
    FocusedControlKeys::markAsKeySurface(this);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    m_model = new BlockListModel(controller, this);
    m_delegate = new BlockRowDelegate(this);
    m_delegate->setStrip(m_strip.get());
    m_delegate->setClock(&controller.player().clock());
    setItemDelegate(m_delegate);
    setModel(m_model);
    // The layout is put off rather than run at once, so several height changes in a row cost a
    // single pass. Code that needs row positions before then calls executeDelayedItemsLayout()
    // first.
    connect(m_model, &BlockListModel::rowHeightsChanged, this,
        [this] { scheduleDelayedItemsLayout(); });

    m_headerBar = new HeaderBarPanel(this);
    auto* bar = new QHBoxLayout(m_headerBar);
    bar->setContentsMargins(12, 4, 12, 4);
    bar->setSpacing(6);
    bar->addStretch(1);
    m_showDeleted = new QToolButton(m_headerBar);
    m_showDeleted->setAutoRaise(true);
    m_showDeleted->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showDeleted->setFont(textFont(TextStyle::caption));
    connect(m_showDeleted, &QToolButton::clicked, this,
        [this] { m_controller.setShowDeleted(!m_controller.showDeleted()); });
    bar->addWidget(m_showDeleted);

    // Children of the viewport, so the delegate's rectangles can be used for them as they are.
    // They only mark places for the tour: mouse events pass through them to the rows below.
    m_trimAnchor = new QWidget(viewport());
    m_trashAnchor = new QWidget(viewport());
    for (QWidget* w : { m_trimAnchor, m_trashAnchor }) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->hide();
    }
    if (m_anchors) {
        m_anchors->mark(m_trimAnchor, QStringLiteral("blockTrim"));
        m_anchors->mark(m_trashAnchor, QStringLiteral("blockTrash"));
    }

    // The list's own keys answer in the whole window while the list is on screen, as the
    // editor's do; a focused field or slider keeps the keys it uses (FocusedControlKeys).
    const auto key = [this](int k, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(k), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_Backspace, [this] { m_controller.deleteSelectedBlock(); });
    key(Qt::Key_Delete, [this] { m_controller.deleteSelectedBlock(); });
    key(Qt::Key_Up, [this] { m_controller.moveSelection(-1); });
    key(Qt::Key_Down, [this] { m_controller.moveSelection(+1); });

    // Each step sets the scroll bar's value, so an animated scroll takes the same path as one by
    // hand, scrollContentsBy() included.
    m_scroll = new QVariantAnimation(this);
    m_scroll->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });

    connect(&controller, &BlockListController::changed, this, &BlockListView::refresh);
    connect(&controller, &BlockListController::editingBlockChanged, this,
        &BlockListView::presentCaptionSheet);
    connect(&controller, &BlockListController::scrollToBlockRequested, this,
        &BlockListView::scrollToBlock);
    // The refresh comes first, so that the rows and their values are up to date before the list
    // scrolls to the playing block.
    connect(&controller.player(), &PlaybackEngine::currentBlockIDChanged, this, [this] {
        refresh();
        followPlayingBlock();
    });
    // The strip knows blocks by id only. The row is looked up at each call because edits and
    // folding move rows, and a block that is not listed is skipped.
    m_strip->requestRepaint = [this](const QString& id) {
        if (const int row = m_model->rowOfBlock(id); row >= 0)
            viewport()->update(visualRect(m_model->index(row)));
    };
    refreshHeaderBar();
}

BlockListView::~BlockListView()
{
    if (m_popover)
        m_popover->close();
}

// The strip must not be null. The repaint hook belongs to the strip object, so the new one needs
// its own, and the delegate's pointer has to be replaced in the same call because the old strip is
// destroyed by the assignment.
void BlockListView::setStrip(std::unique_ptr<BlockStrip> strip)
{
    m_strip = std::move(strip);
    m_delegate->setStrip(m_strip.get());
    m_strip->requestRepaint = [this](const QString& id) {
        if (const int row = m_model->rowOfBlock(id); row >= 0)
            viewport()->update(visualRect(m_model->index(row)));
    };
    viewport()->update();
}

// The order matters: the anchors are placed from the model's new rows, and only after the header
// bar, whose coming or going changes the viewport's margins and so shifts every row.
void BlockListView::refresh()
{
    m_model->refresh();
    refreshHeaderBar();
    refreshTourAnchors();
    viewport()->update();
}

QRect BlockListView::rowRect(int row) const
{
    return visualRect(m_model->index(row));
}

void BlockListView::refreshHeaderBar()
{
    const int deleted = m_controller.deletedCount();
    const QString style = QStringLiteral("QToolButton { border: none; color: %1; }")
                              .arg(colors::themeInk(60).name(QColor::HexArgb));
    // Setting a style sheet makes Qt polish the button again even when the text is the same, and
    // this runs on every refresh, so equal sheets are skipped.
    if (m_showDeleted->styleSheet() != style)
        m_showDeleted->setStyleSheet(style);
    // With nothing deleted the bar goes away even if the switch is on, as there is nothing to show
    // or hide.
    const bool shown = deleted >= 1;
    if (m_controller.showDeleted()) {
        m_showDeleted->setText(QStringLiteral("削除済みを隠す"));
        m_showDeleted->setIcon(
            symbols::icon(QStringLiteral("eye.slash"), colors::themeInk(60), 14));
    } else {
        m_showDeleted->setText(QStringLiteral("削除済みを表示(%1)").arg(deleted));
        m_showDeleted->setIcon(symbols::icon(QStringLiteral("eye"), colors::themeInk(60), 14));
    }
    // Asks whether the bar would be visible if the list were. Plain isVisible() is false until the
    // list itself is on screen and would give the wrong answer during construction.
    if (m_headerBar->isVisibleTo(this) != shown)
        m_headerBar->setVisible(shown);
    applyViewportMargins();
    m_headerBar->setGeometry(0, 0, width(), kHeaderBarHeight);
}

// The top margin is the larger of the two needs, not their sum: a band of 50 with the bar shown
// gives 50, and no band gives 30. The other sides come from the band alone.
void BlockListView::applyViewportMargins()
{
    // A band from the top already holds the header bar's place.
    QMargins wanted = m_band;
    if (m_headerBar->isVisibleTo(this))
        wanted.setTop(std::max(wanted.top(), kHeaderBarHeight));
    // New margins resize the viewport, which can lead to a full layout, so unchanged ones are not
    // set again.
    if (viewportMargins() != wanted)
        setViewportMargins(wanted);
}

// The scroll bar's width and the header bar's height are taken off whether or not either is shown,
// so the area depends on the list's size and not on its contents.
QRect BlockListView::floatingArea() const
{
    const int bar = verticalScrollBar()->sizeHint().width();
    return QRect(
        0, kHeaderBarHeight, std::max(0, width() - bar), std::max(0, height() - kHeaderBarHeight));
}

// Reserves a margin along one edge so that rows stay out from under a floating rectangle, given in
// the list's own coordinates. A rectangle that does not reach the area below the header bar, an
// empty one included, clears the band.
void BlockListView::keepClearOf(const QRect& floating)
{
    QMargins band;
    const QRect area = rect().adjusted(0, kHeaderBarHeight, 0, 0);
    const QRect c = floating.adjusted(-kBandGap, -kBandGap, kBandGap, kBandGap).intersected(area);
    if (!c.isEmpty()) {
        // Each band measured from the list's own edge, so that a scroll bar coming or
        // going never changes it (that would lay the rows out again, and so on).
        struct Choice {
            QMargins band;
            int left; // the rows' width or the view's height that stays
            int least;
            qint64 cost; // the pixels given up
        };
        const int w = area.width();
        const int h = area.height();
        // QRect's right() and bottom() are the last pixel inside, hence the + 1 here and for t. In
        // a list of 600 by 800 with c over x 400 to 599 and y 600 to 799, l is 600, r is 200, t is
        // 800 and b is 200. The right band costs 200 * 770 = 154000 pixels and the bottom one 200
        // * 600 = 120000, so the bottom wins if the 570 pixels left meet its minimum.
        const int l = c.right() + 1;
        const int r = width() - c.left();
        const int t = c.bottom() + 1;
        const int b = height() - c.top();
        const Choice choices[] = {
            { QMargins(l, 0, 0, 0), w - l, kMinBandedRowWidth, qint64(l) * h },
            { QMargins(0, 0, r, 0), w - r, kMinBandedRowWidth, qint64(r) * h },
            { QMargins(0, t, 0, 0), height() - t, kMinBandedListHeight, qint64(t) * w },
            { QMargins(0, 0, 0, b), h - b, kMinBandedListHeight, qint64(b) * w },
        };
        // The cheapest band that leaves usable rows; failing that, the cheapest.
        const Choice* best = nullptr;
        // The comparison is strict, so on equal cost the earlier choice stays: left, right, top,
        // then bottom.
        for (const Choice& choice : choices)
            if (choice.left >= choice.least && (!best || choice.cost < best->cost))
                best = &choice;
        // Without a minimum to meet, the first choice is always taken to start with, so best is
        // set by the time it is read below.
        if (!best)
            for (const Choice& choice : choices)
                if (!best || choice.cost < best->cost)
                    best = &choice;
        band = best->band;
    }
    if (band == m_band)
        return;
    m_band = band;
    applyViewportMargins();
}

// Puts the two anchors over the strip and the trash button of the tour's block. Both are hidden
// first, so each early return leaves none over a row that has moved, gone or scrolled away.
void BlockListView::refreshTourAnchors()
{
    m_trimAnchor->hide();
    m_trashAnchor->hide();
    const auto id = tourAnchorBlockID(m_controller.project());
    if (!id)
        return;
    // Only a visible row carries the anchors: look among those, not the whole list.
    executeDelayedItemsLayout();
    // Opened only after the pending layout has run, and held to the end of the function, so the
    // search and the row rectangles below share one option.
    const SharedItemOption shared(*this);
    const QRect visible = viewport()->rect();
    // The search starts at the row under the middle of the top edge. When no row is there the
    // index is invalid and its row is -1, which the loop raises to 0.
    int row = indexAt(QPoint(visible.center().x(), visible.top())).row();
    QRect rect;
    for (row = std::max(row, 0); row < m_model->rowCount(); ++row) {
        rect = rowRect(row);
        // Rows stack downwards, so the first one below the viewport ends the search.
        if (rect.top() > visible.bottom())
            return;
        const DisplayItem& item = m_model->item(row);
        if (item.kind == DisplayItem::Kind::block && item.block.id == *id)
            break;
    }
    // A loop that ran out leaves row equal to rowCount(), which must be caught before rowValues()
    // is asked for it.
    if (row >= m_model->rowCount() || !rect.isValid() || !visible.intersects(rect))
        return;
    const BlockRowGeometry g = m_delegate->geometry(rect, m_model->rowValues(row));
    if (!g.strip.isEmpty()) {
        m_trimAnchor->setGeometry(g.strip);
        m_trimAnchor->show();
    }
    m_trashAnchor->setGeometry(g.trash);
    m_trashAnchor->show();
}

// A widget's window is only settled once it is shown and can differ at a later show. The filter
// sits on one window at a time: it is taken off the old one before it goes on the new.
void BlockListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    if (window() == m_themedWindow)
        return;
    if (m_themedWindow)
        m_themedWindow->removeEventFilter(this);
    m_themedWindow = window();
    m_themedWindow->installEventFilter(this);
}

bool BlockListView::eventFilter(QObject* watched, QEvent* event)
{
    // The window's theme root sets a new palette when the user picks another theme.
    if (watched == m_themedWindow && event->type() == QEvent::PaletteChange)
        refreshHeaderBar();
    return QListView::eventFilter(watched, event);
}

void BlockListView::resizeEvent(QResizeEvent* event)
{
    // The delegate needs the new width before the base class lays out, because row heights are
    // found for that width.
    if (m_delegate)
        m_delegate->setRowWidth(viewport()->width());
    // Rows stack top to bottom and their heights follow the width alone: a change of
    // height only (the header bar coming or going) moves no row, so it updates the
    // scroll range without laying out every row again.
    const bool widthChanged = viewport()->width() != m_rowsWidth;
    m_rowsWidth = viewport()->width();
    if (widthChanged)
        QListView::resizeEvent(event);
    else
        QAbstractItemView::resizeEvent(event);
    if (m_headerBar)
        m_headerBar->setGeometry(0, 0, width(), kHeaderBarHeight);
    if (widthChanged)
        scheduleDelayedItemsLayout();
}

// Qt calls this when the viewport's geometry or the scroll range may have changed. The base class
// goes first, so the width read afterwards is the settled one.
void BlockListView::updateGeometries()
{
    QListView::updateGeometries();
    if (!m_delegate || !m_trimAnchor)
        return; // still being built
    m_delegate->setRowWidth(viewport()->width());
    refreshTourAnchors();
}

void BlockListView::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The list view would relay all rows on any update. Here updated values never move
    // rows unless the model says so (rowHeightsChanged), so they only repaint.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Within a SharedItemOption scope the first call builds the option through the base class and
// later calls copy it. Outside one, each call builds its own.
void BlockListView::initViewItemOption(QStyleOptionViewItem* option) const
{
    if (!m_shareItemOption) {
        QListView::initViewItemOption(option);
        return;
    }
    if (!m_itemOption) {
        m_itemOption.emplace();
        QListView::initViewItemOption(&*m_itemOption);
    }
    *option = *m_itemOption;
}

void BlockListView::paintEvent(QPaintEvent* event)
{
    m_delegate->startPaintPass();
    const SharedItemOption shared(*this);
    QListView::paintEvent(event);
}

// The anchors are placed in viewport coordinates, and a scroll can bring their row into view or
// take it out, so they are worked out again at each step.
void BlockListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (m_trimAnchor)
        refreshTourAnchors();
}

// Tells whether the resize cursor belongs at a point. It follows the press code: a speech block's
// handles lie inside its strip and the strip decides, while other blocks have theirs at the two
// ends of the row.
bool BlockListView::handleAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    const BlockRowValues v = m_model->rowValues(index.row());
    if (v.item.kind != DisplayItem::Kind::block)
        return false;
    const BlockRowGeometry g = m_delegate->geometry(visualRect(index), v);
    if (v.item.block.kind == BlockKind::Speech)
        return !g.strip.isEmpty() && g.strip.contains(pos)
            && m_strip->isHandleAt(g.strip, m_delegate->stripInput(v), pos);
    return g.leadingHandle.contains(pos) || g.trailingHandle.contains(pos);
}

// Areas are tried from the most specific to the least, and the first that takes the press ends it:
// pills, trash, gains, picker, strip, handles, and last the card as a whole, which selects and
// plays.
void BlockListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const BlockRowValues v = m_model->rowValues(index.row());
    const BlockRowGeometry g = m_delegate->geometry(visualRect(index), v);
    if (v.item.kind == DisplayItem::Kind::header) {
        // The fold control is tested before the card, so a press on it folds the group and does
        // not also start playback.
        if (g.fold.contains(pos))
            m_controller.toggleCollapse(v.item.group.id);
        else if (g.card.contains(pos))
            m_controller.playFromTopic(v.item.group);
        return;
    }
    const TranscriptBlock block = v.item.block;
    for (const auto& [rect, pill] : g.pills) {
        if (!rect.contains(pos))
            continue;
        switch (pill) {
        case BlockRowGeometry::Pill::editText:
            m_controller.setEditingBlock(block);
            break;
        case BlockRowGeometry::Pill::retranscribe:
            m_controller.transcribeSilence(block);
            break;
        case BlockRowGeometry::Pill::split:
            m_controller.splitFromActionBar(block);
            break;
        case BlockRowGeometry::Pill::remove:
            m_controller.toggleDelete(block);
            break;
        }
        return;
    }
    // The handles are tested beside the card because a press on one must get through even where it
    // lies outside the card.
    if (!g.card.contains(pos) && !g.leadingHandle.contains(pos) && !g.trailingHandle.contains(pos))
        return;
    if (g.trash.contains(pos)) {
        m_controller.toggleDelete(block);
        return;
    }
    if (!g.gains.isEmpty() && g.gains.contains(pos)) {
        openChannelGains(index.row());
        return;
    }
    if (!g.picker.isEmpty() && g.picker.contains(pos)) {
        popupMenu(focusPickerEntries(m_controller, block),
            viewport()->mapToGlobal(g.picker.bottomLeft()));
        return;
    }
    if (!g.strip.isEmpty() && g.strip.contains(pos)) {
        const QString id = block.id;
        // The callback keeps only the id and finds the block when the trim arrives, since the
        // project may have changed since the press. If the block is gone, nothing is trimmed. A
        // press the strip does not take falls through to selecting the block.
        m_stripGesture = m_strip->press(g.strip, m_delegate->stripInput(v), pos,
            [this, id](std::optional<double> start, std::optional<double> end) {
                const PodProject& project = m_controller.project();
                for (const TranscriptBlock& b : project.blocks) {
                    if (b.id == id) {
                        // Copied because applyTrim() may change the very list that b refers into.
                        const TranscriptBlock copy = b;
                        m_controller.applyTrim(copy, start, end);
                        return;
                    }
                }
            });
        if (m_stripGesture)
            return;
    }
    if (block.kind != BlockKind::Speech
        && (g.leadingHandle.contains(pos) || g.trailingHandle.contains(pos))) {
        // Only records the press. The block is kept as it was then, and the release works out the
        // new edge from that copy.
        m_drag = HandleDrag { block.id, g.leadingHandle.contains(pos), pos.x(), false, block };
        return;
    }
    m_controller.selectAndPlay(block);
}

// A strip gesture comes before a handle drag, and the hover cursor is worked out only when neither
// is running.
void BlockListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_stripGesture) {
        m_strip->move(pos);
        return;
    }
    if (m_drag) {
        const int dx = pos.x() - m_drag->startX;
        // Once set, the flag stays: moving back to within 10 pixels of the start still counts as a
        // drag, and the preview follows it there.
        if (!m_drag->dragging && std::abs(dx) >= kDragThreshold)
            m_drag->dragging = true;
        if (m_drag->dragging) {
            const double offset = dx * BlockListController::kSecondsPerPoint;
            // Only the dragged side gets an offset, the other gets 0. This is a preview in the
            // model, and nothing is stored until the release.
            m_model->setDragOffsets(
                m_drag->blockID, m_drag->leading ? offset : 0, m_drag->leading ? 0 : offset);
        }
        return;
    }
    if (handleAt(pos))
        viewport()->setCursor(Qt::SizeHorCursor);
    else
        viewport()->unsetCursor();
}

void BlockListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_stripGesture) {
        // Cleared before the call, because release() may run the trim callback, and with it a
        // refresh, which should find no gesture under way.
        m_stripGesture = false;
        m_strip->release(pos);
        return;
    }
    if (!m_drag)
        return;
    // The drag is taken out of the member first, so it is over before the model and the controller
    // are called. The preview offsets are then cleared, or they would be added to the stored trim.
    const HandleDrag drag = *std::exchange(m_drag, std::nullopt);
    m_model->setDragOffsets(drag.blockID, 0, 0);
    // A press on a handle that never became a drag does nothing at all: it neither trims nor
    // selects.
    if (!drag.dragging)
        return;
    // Measured from the press, not from the last move. A block starting at 10 seconds whose
    // leading handle moves 20 pixels gets a start of 10 + 20 * kSecondsPerPoint, and the end is
    // passed as no value.
    const double delta = (pos.x() - drag.startX) * BlockListController::kSecondsPerPoint;
    if (drag.leading)
        m_controller.applyTrim(drag.block, drag.block.start + delta, std::nullopt);
    else
        m_controller.applyTrim(drag.block, std::nullopt, drag.block.end + delta);
}

void BlockListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is one more tap.
    mousePressEvent(event);
}

void BlockListView::contextMenuEvent(QContextMenuEvent* event)
{
    showContextMenu(event->pos());
}

// Gives the menu it opened, or null where there is none. Only a block's own menu stops playback:
// those of headers and marker chips leave it running.
QMenu* BlockListView::showContextMenu(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    const BlockRowValues v = m_model->rowValues(index.row());
    const QPoint global = viewport()->mapToGlobal(pos);
    if (v.item.kind == DisplayItem::Kind::header)
        return popupMenu(topicMenuEntries(m_controller, v.item.group), global);
    const BlockRowGeometry g = m_delegate->geometry(visualRect(index), v);
    if (v.item.block.kind == BlockKind::Speech) {
        // Chips are looked at before the card, so that a marker's menu wins over the block's.
        for (const auto& [rect, marker] : g.markerChips)
            if (rect.contains(pos))
                return popupMenu(markerMenuEntries(m_controller, marker), global);
    }
    if (!g.card.contains(pos))
        return nullptr;
    return popupMenu(blockMenuEntries(m_controller, v.item.block), global, true);
}

// At most one menu is open: an earlier one is closed first. The menu deletes itself on closing, so
// callers must not keep the returned pointer beyond that.
QMenu* BlockListView::popupMenu(
    const QList<MenuEntry>& entries, const QPoint& globalPos, bool stopsPlayback)
{
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    adoptTheme(menu, this);
    fillMenu(menu, entries);
    // Connected before popup(), which is what emits aboutToShow.
    if (stopsPlayback)
        connect(menu, &QMenu::aboutToShow, this, [this] { m_controller.stopPlaybackForMenu(); });
    m_menu = menu;
    // popup() returns at once, unlike exec(), so the menu is still open when the caller gets it.
    menu->popup(globalPos);
    return menu;
}

void BlockListView::openChannelGains(int row)
{
    const BlockRowValues v = m_model->rowValues(row);
    const BlockRowGeometry g = m_delegate->geometry(rowRect(row), v);
    if (g.gains.isEmpty())
        return;
    // Closing the earlier popover first lets its closed signal end that gains gesture before a new
    // one can begin.
    if (m_popover)
        m_popover->close();
    const PodProject& project = m_controller.project();
    const TranscriptBlock block = v.item.block;
    BlockListController* controller = &m_controller;
    // The callback holds the controller and a copy of the block, not the view or a row, because
    // the rows may be rebuilt while the popover is open.
    auto* view = new BlockChannelGainsView(channelInfo(project), totalChannels(project),
        block.channelGains,
        [controller, block](const std::optional<QList<double>>& gains, bool completed) {
            controller->applyChannelGains(block, gains, completed);
        });
    auto* popover = new AnchoredPopover(view, this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    adoptTheme(popover, this);
    connect(popover, &AnchoredPopover::closed, &m_controller,
        &BlockListController::endChannelGainsGesture);
    m_popover = popover;
    popover->present(viewport(), g.gains);
}

// Follows the controller's editing block: a sheet opens when there is one and closes when there is
// none. A sheet already open is left alone, so typed text is not lost. Finishing the sheet clears
// the editing block, whichever way it ended.
void BlockListView::presentCaptionSheet()
{
    const auto& block = m_controller.editingBlock();
    if (!block) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    // The save callback needs the block as it was when editing began, and the controller's own
    // value is cleared when the sheet finishes.
    const TranscriptBlock edited = *block;
    BlockListController* controller = &m_controller;
    auto* sheet = new CaptionEditSheet(
        edited.text,
        [controller, edited](const QString& text) { controller->saveCaptionText(text, edited); },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    adoptTheme(sheet, this);
    connect(sheet, &QDialog::finished, &m_controller,
        [controller] { controller->setEditingBlock(std::nullopt); });
    m_sheet = sheet;
    sheet->open();
}

void BlockListView::scrollToBlock(const QString& blockID, bool animated)
{
    const int row = m_model->rowOfBlock(blockID);
    if (row < 0)
        return;
    // Rows just inserted or removed may still await layout, and their rectangles would be out of
    // date.
    executeDelayedItemsLayout();
    const QRect rect = rowRect(row);
    QScrollBar* bar = verticalScrollBar();
    // Row rectangles are relative to the viewport, so the scroll value is added back. With the bar
    // at 200, a row centred at 700 and a viewport 600 high, the target is 200 + 700 - 300 = 600.
    // Rows near either end cannot be centred and stop at the bar's limits.
    const int target = std::clamp(bar->value() + rect.center().y() - viewport()->height() / 2,
        bar->minimum(), bar->maximum());
    // Stopped even for a direct jump, or a scroll still running would pull the list away from the
    // new place on its next step.
    m_scroll->stop();
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scroll->setDuration(250);
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

// When no block is playing, the list stays where it is.
void BlockListView::followPlayingBlock()
{
    if (const auto& id = m_controller.player().currentBlockID())
        scrollToBlock(*id, true);
}
