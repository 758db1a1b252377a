#include "model/GestureUndo.h"

#include "model/QuiltraDocument.h"

#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

namespace
{

class GestureStep final : public QUndoCommand
{
public:
    GestureStep(QuiltraDocument& document, PodProject before, ProjectPart part)
        : m_document(&document)
        , m_before(std::move(before))
        , m_part(std::move(part))
    {
    }
    void undo() override
    {
        // What redo brings back is the part as it stands when undone, so a step pushed
        // when a typing burst begins still covers every later keystroke of it.
        if (m_document)
            m_after = m_document->project();
        copyFrom(m_before);
    }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        copyFrom(m_after);
    }

private:
    void copyFrom(const PodProject& source)
    {
        if (!m_document)
            return;
        PodProject project = m_document->project();
        m_part(project, source);
        m_document->restoreProject(nullptr, project);
    }

    QPointer<QuiltraDocument> m_document;
    PodProject m_before;
    PodProject m_after;
    ProjectPart m_part;
    bool m_first = true;
};

} // namespace

void registerGestureStep(
    QuiltraDocument& document, QUndoStack* undoStack, const PodProject& before, ProjectPart part)
{
    if (undoStack)
        undoStack->push(new GestureStep(document, before, std::move(part)));
}
