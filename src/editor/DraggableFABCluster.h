#pragma once

#include <QPointF>
#include <QSize>
#include <QWidget>

class Defaults;
class EditorFAB;
class JogWheel;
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
    // Where home begins from the left: the editor moves it aside from content that
    // does not scroll away (the video preview, the design canvas's controls).
    void setHomeLeft(int x);
    // The live translation of a drag on the handle, then its end (stored, clamped).
    void dragHandle(QPointF translation);
    void endHandleDrag(QPointF translation);
    void resetPosition();

    EditorFAB* fab() const { return m_fab; }
    JogWheel* jogWheel() const { return m_jog; }
    QWidget* handle() const { return m_handle; }

private:
    void refresh();
    void place();
    void store();

    ProjectViewModel& m_model;
    Defaults& m_defaults;
    EditorFAB* m_fab = nullptr;
    JogWheel* m_jog = nullptr;
    QWidget* m_handle = nullptr;
    QVariantAnimation* m_spring = nullptr;
    QPointF m_offset;
    QPointF m_drag;
    QSize m_editorSize;
    int m_homeLeft = kLeadingInset;
};
