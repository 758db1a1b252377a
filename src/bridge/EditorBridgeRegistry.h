#pragma once

#include "model/QuiltraDocument.h"

#include <QPointer>
#include <QUndoStack>

// Which document the bridge serves and where its edits register undo steps.
// Holds both weakly: a closed window's document reads as absent at once. One per
// application, owned by the app and filled in by the editor window. Main thread.
class EditorBridgeRegistry final
{
public:
    EditorBridgeRegistry() = default;
    EditorBridgeRegistry(const EditorBridgeRegistry&) = delete;
    EditorBridgeRegistry& operator=(const EditorBridgeRegistry&) = delete;

    QuiltraDocument* currentDocument() const { return m_document.data(); }
    QUndoStack* currentUndoStack() const { return m_undoStack.data(); }

    void setCurrentDocument(QuiltraDocument* document) { m_document = document; }
    // May be null: edits then register no undo step.
    void setCurrentUndoStack(QUndoStack* undoStack) { m_undoStack = undoStack; }

private:
    QPointer<QuiltraDocument> m_document;
    QPointer<QUndoStack> m_undoStack;
};
