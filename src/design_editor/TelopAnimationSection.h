#pragma once

#include "model/QuiltraDocument.h"

#include <QPointer>
#include <QUndoStack>
#include <QWidget>

class ColorRowView;
class QComboBox;
class QLabel;
class SliderRowView;
class SwitchRowView;

// The animation part of the caption style editor: how the characters and the band
// come on screen, the time between the two, karaoke (only where offered) and the
// idle float. Rows shown under a condition come and go with it; hiding one never
// changes its field. Main thread.
class TelopAnimationSection final : public QWidget
{
    Q_OBJECT
public:
    TelopAnimationSection(QuiltraDocument& document, QUndoStack* undoStack,
        QuiltraDocument::TelopStylePath root, bool supportsKaraoke, QWidget* parent = nullptr);

    QComboBox* textRevealPicker() const { return m_textReveal; }
    QComboBox* bandRevealPicker() const { return m_bandReveal; }
    SliderRowView* charStaggerRow() const { return m_charStagger; }
    SliderRowView* bandLeadRow() const { return m_bandLead; }
    SwitchRowView* karaokeRow() const { return m_karaoke; }
    ColorRowView* highlightRow() const { return m_highlight; }
    SwitchRowView* wiggleRow() const { return m_wiggle; }
    QWidget* bandRevealGroup() const { return m_bandRevealGroup; }
    QWidget* karaokeDivider() const { return m_karaokeDivider; }
    QLabel* karaokeNote() const { return m_karaokeNote; }
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintDivider();

    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    QuiltraDocument::TelopStylePath m_root;
    bool m_supportsKaraoke;

    QComboBox* m_textReveal = nullptr;
    SliderRowView* m_charStagger = nullptr;
    QWidget* m_bandRevealGroup = nullptr;
    QComboBox* m_bandReveal = nullptr;
    SliderRowView* m_bandLead = nullptr;
    QWidget* m_karaokeDivider = nullptr;
    SwitchRowView* m_karaoke = nullptr;
    ColorRowView* m_highlight = nullptr;
    QLabel* m_karaokeNote = nullptr;
    SwitchRowView* m_wiggle = nullptr;
};
