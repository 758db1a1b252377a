#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

// A popover attached to a rectangle of an anchor widget: a Qt::Popup window that
// closes on a click outside it or on Escape, placed on the side the arrow edge names
// (below the anchor when none is given), kept on the screen. Holds one content
// widget. Main thread.
class AnchoredPopover final : public QWidget
{
    Q_OBJECT
public:
    enum class ArrowEdge { top, leading, bottom, trailing };

    explicit AnchoredPopover(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Shows the popover beside anchorRect (anchor's coordinates; its whole rectangle
    // when empty).
    void present(QWidget* anchor, const QRect& anchorRect = {},
        std::optional<ArrowEdge> arrowEdge = std::nullopt);
    // Where present() puts a popover of size beside anchor (global coordinates),
    // within screen.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen,
        std::optional<ArrowEdge> arrowEdge);

Q_SIGNALS:
    // The popover closed, however that happened.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_content;
};
