/*
 * Runs a toggle that keeps no state of its own: a click changes the screen's editing text target,
 * the screen's change signal leads back to refresh(), and text, icon and colour are rebuilt from
 * that target. Buttons for different targets can share one screen, each showing as active only
 * while its own target is set.
 */
#include "design_editor/TextPlacementButton.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>

TextPlacementButton::TextPlacementButton(
    VideoDesignView& screen, VideoDesignView::TextTarget target, QWidget* parent)
    : QPushButton(parent)
    , m_screen(screen)
    , m_target(target)
{
    setFont(textFont(TextStyle::caption, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this,
        [this] { toggleTextPlacement(m_screen, isPlacing(), m_target); });
    // The filter sits on the parent given here, while eventFilter() compares with the current
    // parent(), so the two must stay the same widget.
    if (parent)
        parent->installEventFilter(this);
    connect(
        &screen, &VideoDesignView::editingTextTargetChanged, this, &TextPlacementButton::refresh);
    refresh();
}

void TextPlacementButton::toggleTextPlacement(
    VideoDesignView& screen, bool isPlacing, VideoDesignView::TextTarget target)
{
    if (isPlacing) {
        screen.setEditingTextTarget(std::nullopt);
        return;
    }
    screen.setEditingFocusID(std::nullopt);
    screen.setEditingItemID(std::nullopt);
    screen.setEditingOverlayID(std::nullopt);
    screen.setCropping(false);
    screen.setEditingTextTarget(target);
}

bool TextPlacementButton::isPlacing() const
{
    // An empty optional never equals a target, so this is false while nothing is being placed.
    return m_screen.editingTextTarget() == m_target;
}

bool TextPlacementButton::eventFilter(QObject* watched, QEvent* event)
{
    // Our style sheet keeps the theme's palette change from reaching us; the panel
    // we sit in gets it when the user picks another theme.
    if (watched == parent() && event->type() == QEvent::PaletteChange)
        refresh();
    // The event is only observed and passed on, so the panel still handles its own palette change.
    return QPushButton::eventFilter(watched, event);
}

void TextPlacementButton::refresh()
{
    const bool placing = isPlacing();
    const QColor tint = placing ? colors::themeAccent() : colors::brandAmber();
    setText(placing ? QStringLiteral("配置を終了") : QStringLiteral("画面上でドラッグして配置"));
    setIcon(symbols::icon(
        placing ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("hand.draw"), tint, 14));
    setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px;"
                       " padding: 3px 9px; }")
            .arg(tint.name()));
}
