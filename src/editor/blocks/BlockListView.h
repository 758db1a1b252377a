#pragma once

#include "editor/blocks/BlockChannelGainsView.h"
#include "editor/blocks/BlockMenus.h"
#include "editor/blocks/CaptionEditSheet.h"
#include "editor/common/AnchoredPopover.h"

#include <QListView>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QString>

#include <memory>
#include <optional>

class AnchoredPopover;
class BlockListController;
class BlockListModel;
class BlockRowDelegate;
class BlockStrip;
class CaptionEditSheet;
class QToolButton;
class QVariantAnimation;
class TourAnchors;

// The editor's block list: topic headers and block rows painted by one delegate over
// the controller's items, the show-deleted header bar, pointer handling for every
// control of a row (trash, gains, focus picker, trim handles, strip, inline bar),
// the context menus, the list's own keys (Backspace, Delete, Up, Down while it has
// focus) and the scroll that follows the playing block. Main thread.
class BlockListView final : public QListView
{
    Q_OBJECT
public:
    BlockListView(
        BlockListController& controller, TourAnchors* anchors = nullptr, QWidget* parent = nullptr);
    ~BlockListView() override;

    BlockListController& controller() const { return m_controller; }
    BlockListModel& listModel() const { return *m_model; }
    BlockRowDelegate& delegate() const { return *m_delegate; }
    // The speech rows' waveform strip; a placeholder until one is given.
    void setStrip(std::unique_ptr<BlockStrip> strip);
    BlockStrip& strip() const { return *m_strip; }

    // Reads the controller and the player again.
    void refresh();

    // The open menu, popover and sheet, for the tests and the screenshots.
    QMenu* openMenu() const { return m_menu; }
    AnchoredPopover* openPopover() const { return m_popover; }
    CaptionEditSheet* openSheet() const { return m_sheet; }
    QToolButton* showDeletedButton() const { return m_showDeleted; }
    QWidget* headerBar() const { return m_headerBar; }

    // Opens the context menu of a row at a point of the viewport.
    QMenu* showContextMenu(const QPoint& viewportPos);
    void openChannelGains(int row);
    void scrollToBlock(const QString& blockID, bool animated);
    // A row's rectangle in viewport coordinates.
    QRect rowRect(int row) const;
    // Controls floating over the list, in its own coordinates (empty: none). The rows
    // give up a band along one edge that holds them, so no row ever passes beneath:
    // the cheapest band that leaves the rows usable, beside the controls when the rows
    // stay wide enough, else above or below them.
    void keepClearOf(const QRect& floating);
    QMargins clearBand() const { return m_band; }
    // Where floating controls may rest, in the list's coordinates: under the header
    // bar's place and beside the scroll bar's, whether these show or not.
    QRect floatingArea() const;
    // Rows narrower or a view of rows lower than these is not worth the band.
    static constexpr int kMinBandedRowWidth = 480;
    static constexpr int kMinBandedListHeight = 160;
    static constexpr int kBandGap = 8;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    struct HandleDrag {
        QString blockID;
        bool leading = true;
        int startX = 0;
        bool dragging = false;
        TranscriptBlock block;
    };
    QMenu* popupMenu(
        const QList<MenuEntry>& entries, const QPoint& globalPos, bool stopsPlayback = false);
    void refreshHeaderBar();
    void applyViewportMargins();
    void refreshTourAnchors();
    void presentCaptionSheet();
    void followPlayingBlock();
    bool handleAt(const QPoint& pos) const;

    BlockListController& m_controller;
    QPointer<TourAnchors> m_anchors;
    BlockListModel* m_model = nullptr;
    BlockRowDelegate* m_delegate = nullptr;
    int m_rowsWidth = -1; // the viewport width the rows were last laid out for
    std::unique_ptr<BlockStrip> m_strip;
    QWidget* m_headerBar = nullptr;
    QMargins m_band;
    QToolButton* m_showDeleted = nullptr;
    QWidget* m_trimAnchor = nullptr;
    QWidget* m_trashAnchor = nullptr;
    QPointer<QMenu> m_menu;
    // The window whose palette tells of another theme: the list's own style sheet keeps
    // its palette, so the change never reaches it.
    QPointer<QWidget> m_themedWindow;
    QPointer<AnchoredPopover> m_popover;
    QPointer<CaptionEditSheet> m_sheet;
    QVariantAnimation* m_scroll = nullptr;
    std::optional<HandleDrag> m_drag;
    bool m_stripGesture = false;
    // While the list paints or looks for the anchors' row: the one item option made
    // for it (see initViewItemOption).
    bool m_shareItemOption = false;
    mutable std::optional<QStyleOptionViewItem> m_itemOption;
    class SharedItemOption;
};
