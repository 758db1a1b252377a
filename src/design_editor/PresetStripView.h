#pragma once

#include "model/QuiltraDocument.h"

#include <QList>
#include <QPointer>
#include <QUndoStack>
#include <QScrollArea>

class PresetCardView;

// The caption preset strip: one card per offered preset in a horizontal scroller
// without scroll bars; the card whose id is the edited style's presetID is marked.
// A click restyles the style at root in one undo step. Holds no state of its own.
// Main thread.
class PresetStripView final : public QScrollArea
{
    Q_OBJECT
public:
    PresetStripView(QuiltraDocument& document, QUndoStack* undoStack,
        QuiltraDocument::TelopStylePath root, bool supportsKaraoke, QWidget* parent = nullptr);

    const QList<PresetCardView*>& cards() const { return m_cards; }
    void refresh();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    QuiltraDocument::TelopStylePath m_root;
    QList<PresetCardView*> m_cards;
};
