#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

class Defaults;
class EditorFAB;
class JogWheel;
class QLayout;
class ProjectViewModel;
class QVariantAnimation;

// The floating controls over the editor's bottom-left corner: a drag handle above
// the round buttons, and the jog wheel. The user drags it within limits; its offset
// from home is kept in the settings ("editorFabX", "editorFabY") for every window,
// and a double click on the handle sends it home. Main thread.
class DraggableFABCluster final : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kFabXKey = QStringLiteral("editorFabX");
    static inline const QString kFabYKey = QStringLiteral("editorFabY");
    static constexpr double kSecondsPerPoint = 0.03;
    static constexpr int kLeadingInset = 18;
    static constexpr int kBottomInset = 74;

    DraggableFABCluster(ProjectViewModel& model, QWidget* parent);

    // The offset within the limits of an editor of this size; unchanged for an
    // empty size.
    static QPointF clamped(QPointF offset, QSizeF editor);

    QPointF offset() const { return m_offset; }
    QPointF dragTranslation() const { return m_drag; }
    // Follows the editor's size; a change (not the first size) clamps the offset.
    void setEditorSize(QSize size);
    // The part of the parent the cluster floats over, so that it never lies on the
    // editor's other content: home is its bottom-leading corner, and wherever the
    // offset points, the cluster is shown inside it. An empty area places by the
    // editor's size alone.
    void setArea(const QRect& area);
    QRect area() const { return m_area; }
    // Docked: a fixed place at the area's leading side, centred, without the handle.
    void setDocked(bool docked);
    bool isDocked() const { return m_docked; }
    // Over a narrow list the jog wheel folds away (the arrow keys and the waveform scrub
    // too), so the buttons take a narrow band beside the rows.
    void setJogShown(bool shown);
    // The width with the jog wheel shown.
    int fullWidth() const;
    // The live translation of a drag on the handle, then its end (stored, clamped).
    void dragHandle(QPointF translation);
    void endHandleDrag(QPointF translation);
    void resetPosition();
    // While a drag or the way home runs; at rest the cluster keeps to a side of its area.
    bool isMoving() const;

Q_SIGNALS:
    // A drag or the way home ended.
    void rested();

public:
    EditorFAB* fab() const { return m_fab; }
    JogWheel* jogWheel() const { return m_jog; }
    QWidget* handle() const { return m_handle; }

private:
    void refresh();
    void place();
    void store();
    QPoint home() const;
    void startMoving();
    // One step of the jog wheel's drag.
    void scrub(double seconds);
    // Where the cluster shows for this offset: inside the area when it has one.
    QPoint shownAt(QPointF offset) const;

    ProjectViewModel& m_model;
    Defaults& m_defaults;
    EditorFAB* m_fab = nullptr;
    JogWheel* m_jog = nullptr;
    QWidget* m_handle = nullptr;
    QLayout* m_column = nullptr;
    QVariantAnimation* m_spring = nullptr;
    QPointF m_offset;
    QPointF m_drag;
    QSize m_editorSize;
    QRect m_area;
    bool m_dragging = false;
    bool m_docked = false;
    // Where the jog wheel's drag has got to, before any marker snap, and the time the
    // playhead showed after its last step.
    std::optional<double> m_jogAt;
    double m_jogShown = 0;
};
