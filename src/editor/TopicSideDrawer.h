#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QVBoxLayout;

// The panel that slides in from the right edge of a narrow editor window to show
// the topic planner: a scrim behind it, a header "トピック" with a close button,
// and a drag on the panel or on a strip along the edge that opens or closes it.
// Whether it is open lives in the owner (isOpen / setOpen); the drawer reports
// its own changes through openRequested. Main thread.
class TopicSideDrawer final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEdgeHandleWidth = 22;
    static constexpr double kDragStart = 10;

    explicit TopicSideDrawer(QWidget* parent);

    // How far the panel sits right of its resting place, and how much of it shows.
    static double offsetFor(bool isOpen, double width, double dragX);
    static double progressFor(double offset, double width);
    // Where a drag ending at translation t, with predicted end p, leaves the drawer.
    static bool openAfterDrag(bool isOpen, double width, double t, double p);
    // The end of a fling from the last pointer velocities (points per second).
    static double predictedEnd(double translation, double velocity);

    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }
    void setDrawerWidth(int width);
    int drawerWidth() const { return m_width; }
    bool isOpen() const { return m_isOpen; }
    // The owner's value; the drawer springs to it.
    void setOpen(bool open);
    double offset() const { return m_shownOffset; }
    double progress() const { return progressFor(m_shownOffset, m_width); }
    bool showsScrim() const { return progress() > 0.01; }
    QWidget* closeButton() const { return m_close; }
    QWidget* panelCard() const { return m_card; }

    // The drag, in window coordinates from its start; tests drive it directly.
    void beginDrag();
    void dragTo(double translationX);
    void endDrag(double translationX, double predictedX);
    // Covers the owner while shown, else only the edge strip; after the owner resizes.
    void fitToParent();

Q_SIGNALS:
    void openRequested(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void request(bool open);
    void animateTo(double offset);
    void layoutCard();

    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_panel = nullptr;
    QVariantAnimation* m_spring = nullptr;
    int m_width = 280;
    bool m_isOpen = false;
    double m_dragX = 0;
    bool m_dragging = false;
    double m_shownOffset = 280; // the animated offset on screen
    // The pointer of a press that may become a drag.
    bool m_pressed = false;
    bool m_pressOnScrim = false;
    QPointF m_pressAt;
    QList<std::pair<qint64, double>> m_samples; // (event ms, global x)
};
