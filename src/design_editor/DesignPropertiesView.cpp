/*
 * Builds the settings column of the design screen and keeps it in step with the screen and the
 * project. The selected tab, the layer and the collapsed sections live in the screen: a click only
 * asks the screen to change, and its signals lead back to refreshTabs() and rebuildCards().
 * rebuildCards() takes the card list from cardsOf() and fills each open card through content(),
 * which picks the panel by the card's title. The title is thus the key that ties list, content and
 * collapsed state together. Project changes rebuild cards only when a shown image name changed;
 * the export size card follows the aspect by itself.
 */
#include "design_editor/DesignPropertiesView.h"

#include "design_editor/DesignSectionCardView.h"
#include "design_editor/DesignTemplatesPanel.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/LayerPlacementPanel.h"
#include "ui/CardWidgets.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

using Aspect = VideoExportOptions::Aspect;

// These titles are also identifiers: content() compares against them, and the screen keeps the
// collapsed state under them. Two cards of one tab must not share a title.
const QString kExportSize = QStringLiteral("書き出しサイズ");
const QString kWipe = QStringLiteral("マルチ映像(ワイプ)");
const QString kBackground = QStringLiteral("背景画像");
const QString kFrame = QStringLiteral("前面フレーム");
const QString kItems = QStringLiteral("前景アイテム");
const QString kTelop = QStringLiteral("テロップ(字幕)");
const QString kEmphasis = QStringLiteral("キーワード強調");
const QString kChapters = QStringLiteral("トピック(章)");
const QString kFocus = QStringLiteral("人物枠フォーカス");
const QString kTemplates = QStringLiteral("番組テンプレート");
// The placement card's title begins with the layer's name, so content() recognises it by this
// ending alone. No other title here may end the same way, or it would open the placement panel.
const QString kPlacementSuffix = QStringLiteral("の表示");

// The order must match the labels of the segmented control in exportSizeContent(), 16:9, 9:16 and
// 1:1, since an index there is looked up here.
constexpr std::array<Aspect, 3> kAspects { Aspect::Landscape, Aspect::Portrait, Aspect::Square };

// An aspect outside the list falls back to index 0, landscape.
int aspectIndex(Aspect aspect)
{
    for (size_t i = 0; i < kAspects.size(); ++i) {
        if (kAspects[i] == aspect)
            return int(i);
    }
    return 0;
}

// The tab buttons in rows: as many as fit side by side, the rest on the next row, so
// every tab shows whole however narrow the settings column is.
class TabRows final : public QWidget
{
public:
    static constexpr int kSpacing = 6;

    explicit TabRows(QWidget* parent)
        : QWidget(parent)
    {
        // Without the height-for-width flag the parent layout would not ask heightForWidth(), and
        // wrapped rows would not get the height they need.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The button must already be a child of this widget, as its geometry is set in this widget's
    // coordinates. Nothing moves yet: the parent layout is told to measure again, and
    // resizeEvent() does the placing.
    void add(QToolButton* button)
    {
        m_buttons.append(button);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The preferred size is a single row. Buttons 80, 90 and 70 wide add up to 258 with a gap
    // after each, and dropping the last gap gives 252; with no buttons the result is held at 0.
    QSize sizeHint() const override
    {
        int width = 0;
        for (const QToolButton* b : m_buttons)
            width += b->sizeHint().width() + kSpacing;
        return { std::max(0, width - kSpacing), heightForWidth(QWIDGETSIZE_MAX) };
    }
    // The narrowest useful width is that of the widest button, with the height the rows take when
    // wrapped at that width.
    QSize minimumSizeHint() const override
    {
        int widest = 0;
        for (const QToolButton* b : m_buttons)
            widest = std::max(widest, b->sizeHint().width());
        return { widest, heightForWidth(widest) };
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // The height the rows take at this width; moves the buttons when asked.
    int place(int width, bool move) const
    {
        // Example with width 200 and buttons 80, 90 and 70 wide, each 30 high: the first two sit
        // at x 0 and 86, the third would end at 182 + 70 = 252, so it goes to x 0, y 36, and the
        // height returned is 66.
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QToolButton* b : m_buttons) {
            const QSize hint = b->sizeHint();
            // The x > 0 test keeps a button wider than the whole column on the row it starts,
            // instead of leaving an empty row above it.
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += rowHeight + kSpacing;
                rowHeight = 0;
            }
            // Measuring and placing share this loop so that the height reported to the layout
            // agrees with where the buttons land.
            if (move)
                b->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + kSpacing;
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight;
    }

    QList<QToolButton*> m_buttons;
};

} // namespace

// Only the Layout tab depends on the layer, through the title of its placement card; that is why
// layerChanged rebuilds nothing on other tabs.
QList<DesignPropertiesView::CardEntry> DesignPropertiesView::cardsOf(
    VideoDesignView::ControlTab tab, VideoDesignView::DesignLayer layer)
{
    using Tab = VideoDesignView::ControlTab;
    switch (tab) {
    case Tab::Layout:
        return { { kExportSize, QStringLiteral("aspectratio") },
            { VideoDesignView::title(layer) + kPlacementSuffix,
                QStringLiteral("rectangle.arrowtriangle.2.inward") },
            { kWipe, QStringLiteral("rectangle.on.rectangle") } };
    case Tab::Decor:
        return { { kBackground, QStringLiteral("photo") },
            { kFrame, QStringLiteral("square.on.square.dashed") },
            { kItems, QStringLiteral("photo.stack") } };
    case Tab::Text:
        return { { kTelop, QStringLiteral("text.bubble") },
            { kEmphasis, QStringLiteral("highlighter") },
            { kChapters, QStringLiteral("list.bullet.rectangle") } };
    case Tab::Focus:
        return { { kFocus, QStringLiteral("person.crop.rectangle.stack") } };
    case Tab::Template:
        return { { kTemplates, QStringLiteral("square.stack.3d.up") } };
    }
    return {};
}

DesignPropertiesView::DesignPropertiesView(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("designProperties"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* bar = new TabRows(this);
    bar->setObjectName(QStringLiteral("tabBar"));
    // Buttons are appended in the order of allControlTabs. tabButton() and refreshTabs() pair the
    // two lists by index and rely on this.
    for (VideoDesignView::ControlTab tab : VideoDesignView::allControlTabs) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("tab-") + VideoDesignView::rawValue(tab));
        button->setText(VideoDesignView::title(tab));
        button->setAccessibleName(VideoDesignView::title(tab));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(textFont(TextStyle::caption, QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        // A click flips a checkable button by itself, so clicking the tab already selected would
        // uncheck it. refreshTabs() puts the check back whether or not the screen reports a
        // change.
        connect(button, &QToolButton::clicked, this, [this, tab] {
            m_screen.setControlTab(tab);
            refreshTabs();
        });
        bar->add(button);
        m_tabButtons.append(button);
    }
    refreshTabs();
    column->addWidget(bar);
    // The column gives the settings panel its width; wide controls yield rather than push
    // the cards past the column.
    setMinimumWidth(1);

    m_cards = new QVBoxLayout;
    m_cards->setSpacing(14);
    column->addLayout(m_cards);
    column->addStretch(1);

    connect(&m_screen, &VideoDesignView::controlTabChanged, this, [this] {
        refreshTabs();
        rebuildCards();
    });
    connect(&m_screen, &VideoDesignView::layerChanged, this, [this] {
        if (m_screen.controlTab() == VideoDesignView::ControlTab::Layout)
            rebuildCards();
    });
    connect(&m_screen, &VideoDesignView::collapsedSectionsChanged, this,
        &DesignPropertiesView::rebuildCards);
    connect(&m_screen.document(), &QuiltraDocument::projectChanged, this,
        &DesignPropertiesView::onProjectChanged);
    refreshTabs();
    rebuildCards();
}

QToolButton* DesignPropertiesView::tabButton(VideoDesignView::ControlTab tab) const
{
    for (size_t i = 0; i < VideoDesignView::allControlTabs.size(); ++i) {
        if (VideoDesignView::allControlTabs[i] == tab)
            return m_tabButtons.value(qsizetype(i));
    }
    return nullptr;
}

DesignSectionCardView* DesignPropertiesView::card(const QString& title) const
{
    for (DesignSectionCardView* c : m_shown) {
        if (c && c->title() == title)
            return c;
    }
    return nullptr;
}

QStringList DesignPropertiesView::cardTitles() const
{
    QStringList titles;
    for (DesignSectionCardView* c : m_shown)
        titles << c->title();
    return titles;
}

void DesignPropertiesView::refreshTabs()
{
    const QColor selectedText = colors::themeBgBottom();
    const QColor text = colors::themeInk(70);
    // The check mark, icon and style are all derived from the screen's current tab, so this can be
    // called at any time and as often as needed.
    for (size_t i = 0; i < size_t(m_tabButtons.size()); ++i) {
        const VideoDesignView::ControlTab tab = VideoDesignView::allControlTabs[i];
        const bool selected = tab == m_screen.controlTab();
        QToolButton* button = m_tabButtons[qsizetype(i)];
        button->setChecked(selected);
        button->setIcon(
            symbols::icon(VideoDesignView::icon(tab), selected ? selectedText : text, 14));
        const QString background = propertycontrols::tabBackgroundStyle(selected, 0.06);
        const QString border = selected ? QStringLiteral("transparent")
                                        : cardwidgets::styleColor(colors::themeInk(), 0.12);
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 13px; padding: 6px 10px; }")
                .arg(background, cardwidgets::styleColor(selected ? selectedText : text), border));
    }
}

// The theme id is compared with the one the cards were built for, so a palette change within the
// same theme does not throw the cards away.
void DesignPropertiesView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The panels take the theme's colours when they are built: another theme builds
    // them afresh; what they show lives in the project and the screen.
    if (event->type() == QEvent::PaletteChange && !m_tabButtons.isEmpty()
        && AppTheme::current().id != m_builtTheme) {
        refreshTabs();
        rebuildCards();
    }
}

void DesignPropertiesView::rebuildCards()
{
    // A card whose collapsed state flipped since it was built glides to its new height.
    QHash<QString, std::pair<bool, int>> before;
    // Must be read before the old cards are taken down: their state and height are needed below to
    // start the animation.
    for (DesignSectionCardView* c : m_shown)
        before.insert(c->title(), { c->header()->isCollapsedHeader(), c->height() });
    // This can run from a click on the header of one of these very cards, so they are deleted
    // later, once control is back in the event loop. Hiding them first keeps them from showing
    // over their replacements until then.
    for (DesignSectionCardView* c : m_shown) {
        m_cards->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    m_shown.clear();
    m_builtTheme = AppTheme::current().id;
    const VideoDesign& design = m_screen.project().videoDesign;
    // Remembered so that onProjectChanged() can tell a changed image name from the many other
    // project edits.
    m_shownBackground = design.backgroundImageName;
    m_shownFrame = design.frameImageName;
    for (const CardEntry& entry : cardsOf(m_screen.controlTab(), m_screen.layer())) {
        const bool collapsed = m_screen.isCollapsed(entry.title);
        auto* card = new DesignSectionCardView(entry.title, entry.symbol, collapsed, this);
        // The lambda keeps its own copy of the title, because the list of entries is gone once the
        // loop ends.
        const QString key = entry.title;
        connect(card, &DesignSectionCardView::headerClicked, this,
            [this, key] { m_screen.toggleSection(key); });
        if (!collapsed)
            card->addRow(content(entry.title, card));
        m_cards->addWidget(card);
        m_shown.append(card);
        // Only a card that was shown before and has changed state is animated. An open card 240
        // pixels high that gets collapsed was recorded as (false, 240), so its successor starts
        // from 240. Cards of a newly chosen tab have no record and appear at their final height.
        const auto old = before.constFind(key);
        if (old != before.cend() && old->first != collapsed)
            card->animateFrom(old->second);
    }
}

// Rebuilding on every edit would replace controls while they are in use, so it happens only on the
// Decor tab and only when one of the two names differs from what was built.
void DesignPropertiesView::onProjectChanged()
{
    // The image rows show the stored names they were built with.
    if (m_screen.controlTab() != VideoDesignView::ControlTab::Decor)
        return;
    const VideoDesign& design = m_screen.project().videoDesign;
    if (design.backgroundImageName != m_shownBackground || design.frameImageName != m_shownFrame)
        rebuildCards();
}

// Maps a card title to the widget that fills it. The result is null for an unknown title and for a
// panel whose factory is not set in the screen's parts.
QWidget* DesignPropertiesView::content(const QString& title, QWidget* parent)
{
    const DesignEditorParts& parts = m_screen.parts();
    const auto panel = [&](const DesignEditorParts::Panel& make) -> QWidget* {
        return make ? make(m_screen, parent) : nullptr;
    };
    // Both image cards share this helper and differ in the stored name, the description and the
    // role; the frame image goes by the Foreground role.
    const auto imageRow = [&](const std::optional<QString>& name, const QString& description,
                              QuiltraDocument::DesignImageRole role) -> QWidget* {
        return parts.designImageRow ? parts.designImageRow(m_screen, name, description, role, parent)
                                    : nullptr;
    };
    const VideoDesign& design = m_screen.project().videoDesign;
    if (title == kExportSize)
        return exportSizeContent(parent);
    if (title.endsWith(kPlacementSuffix))
        return new LayerPlacementPanel(m_screen, parent);
    if (title == kWipe)
        return panel(parts.wipePanel);
    if (title == kBackground)
        return imageRow(design.backgroundImageName, QStringLiteral("映像の背面に敷く画像(PNG/JPG)"),
            QuiltraDocument::DesignImageRole::Background);
    if (title == kFrame)
        return imageRow(design.frameImageName,
            QStringLiteral("映像の最前面に重ねる枠。透明部分から映像"),
            QuiltraDocument::DesignImageRole::Foreground);
    if (title == kItems)
        return panel(parts.foregroundItemsPanel);
    if (title == kTelop)
        return panel(parts.telopPanel);
    if (title == kEmphasis)
        return panel(parts.emphasisPanel);
    if (title == kChapters)
        return panel(parts.chapterPanel);
    if (title == kFocus)
        return panel(parts.focusPanel);
    if (title == kTemplates)
        return new DesignTemplatesPanel(m_screen, parent);
    return nullptr;
}

// The switcher shows the aspect it was created with, so this builds one for the current aspect and
// replaces it when the project's aspect changes, from here or elsewhere, such as by undo.
QWidget* DesignPropertiesView::exportSizeContent(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("exportSizeContent"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* caption = designscreen::inkLabel(QString(), TextStyle::caption2, 55, box, -1, true);
    caption->setObjectName(QStringLiteral("exportSizeCaption"));

    VideoDesignView* screen = &m_screen;
    const auto onSelect = [screen](Aspect aspect) { screen->setAspect(aspect); };
    // A switcher factory from the screen's parts takes precedence; the segmented control is the
    // fallback. Either way a choice goes to the screen's setAspect().
    const auto makeSwitcher = [screen, box, onSelect](Aspect selected) -> QWidget* {
        if (const auto& make = screen->parts().aspectSwitcher)
            return make(selected, onSelect, box);
        auto* picker = new SegmentedControl(
            { QStringLiteral("16:9"), QStringLiteral("9:16"), QStringLiteral("1:1") }, box);
        picker->setObjectName(QStringLiteral("aspectPicker"));
        // Set before the signal is connected, so showing the current aspect is not taken for a
        // choice by the user.
        picker->setCurrentIndex(aspectIndex(selected));
        QObject::connect(picker, &SegmentedControl::currentIndexChanged, picker,
            [onSelect](int index) {
                // The index is checked before it is used on the array, as a control may report
                // that nothing is selected.
                if (index >= 0 && index < int(kAspects.size()))
                    onSelect(kAspects[size_t(index)]);
            });
        return picker;
    };
    const Aspect current = m_screen.project().videoExport.aspect;
    // The handler below runs many times and must remember the current switcher and aspect between
    // runs, so both live in shared storage. The QPointer turns null if the widget is destroyed by
    // other means.
    auto switcher = std::make_shared<QPointer<QWidget>>(makeSwitcher(current));
    auto shown = std::make_shared<Aspect>(current);
    column->addWidget(*switcher);
    column->addWidget(caption);
    caption->setText(VideoDesignView::exportSizeCaption(current));
    // With box as the context object the connection ends when the card's content is deleted, so
    // the handler does not run with a stale column or caption.
    connect(&m_screen.document(), &QuiltraDocument::projectChanged, box,
        [screen, column, caption, switcher, shown, makeSwitcher] {
            // Edits that leave the aspect alone stop here, and the switcher stays in place.
            const Aspect aspect = screen->project().videoExport.aspect;
            if (aspect == *shown)
                return;
            *shown = aspect;
            // The change may have come from this switcher's own click, so it is taken out and
            // hidden now but deleted only later.
            if (QWidget* old = *switcher) {
                column->removeWidget(old);
                old->hide();
                old->deleteLater();
            }
            *switcher = makeSwitcher(aspect);
            // Index 0 keeps the new switcher above the caption, where the first one was.
            column->insertWidget(0, *switcher);
            caption->setText(VideoDesignView::exportSizeCaption(aspect));
        });
    return box;
}
