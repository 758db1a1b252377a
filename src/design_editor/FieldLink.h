#pragma once

#include "model/GestureUndo.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"

#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// How a field link's writes reach the document.
enum class LinkWrite {
    undoable, // one project update with the undo stack: one step per write
    direct, // in place, no undo step: every keystroke or slider step is written
    undoableThenFollowUp, // undoable, then a follow-up task queued on the main thread
};

// With the flag an undoable link, without it a direct one; fixed when the link is made.
inline LinkWrite undoableIf(bool undoable)
{
    return undoable ? LinkWrite::undoable : LinkWrite::direct;
}

// Binds one settings panel control to one field of the open project: value() reads
// the live project each time, set() writes back by the link's kind. Holds no copy
// of the value. A cheap value; main thread. After the document is gone reads
// give a default-made T and writes do nothing.
template <typename T> class FieldLink final
{
public:
    using Reader = std::function<T(const PodProject&)>;
    using Writer = std::function<void(PodProject&, const T&)>;

    FieldLink() = default;
    FieldLink(QuiltraDocument& document, QUndoStack* undoStack, Reader read, Writer write,
        LinkWrite kind = LinkWrite::undoable, std::function<void()> followUp = {})
        : m_document(&document)
        , m_undoStack(undoStack)
        , m_read(std::move(read))
        , m_write(std::move(write))
        , m_kind(kind)
        , m_followUp(std::move(followUp))
        , m_gestureStart(std::make_shared<std::optional<PodProject>>())
    {
    }

    bool isValid() const { return m_document && m_read; }
    // The document written to, for views that redraw when its project changes.
    QuiltraDocument* document() const { return m_document.data(); }
    LinkWrite kind() const { return m_kind; }

    T value() const { return isValid() ? m_read(m_document->project()) : T {}; }

    void set(const T& value) const
    {
        if (!m_document || !m_write)
            return;
        const Writer write = m_write;
        const QuiltraDocument::Edit edit = [&](PodProject& p) { write(p, value); };
        // Inside a gesture the steps are live; the gesture's end makes the one step.
        const bool gesture = m_gestureStart && m_gestureStart->has_value();
        if (m_kind == LinkWrite::direct || gesture) {
            m_document->updateProject(nullptr, edit);
            return;
        }
        m_document->updateProject(m_undoStack, edit);
        if (m_kind == LinkWrite::undoableThenFollowUp && m_followUp) {
            // The write returns first; the follow-up runs from the event loop.
            QTimer::singleShot(0, m_document.data(), m_followUp);
        }
    }

    // A drag whose live steps should end as one undo step: steps between begin and
    // end are written in place; end registers one step back to the start when the
    // project changed. Only for links whose kind is not direct.
    void beginGesture() const
    {
        if (m_document && m_gestureStart && m_kind != LinkWrite::direct)
            *m_gestureStart = m_document->project();
    }
    void endGesture() const
    {
        if (!m_gestureStart || !m_gestureStart->has_value())
            return;
        PodProject start = std::move(**m_gestureStart);
        m_gestureStart->reset();
        if (!m_document || m_read(start) == m_read(m_document->project()))
            return;
        // The step takes back this field only: an edit that landed during the drag stays.
        registerGestureStep(*m_document, m_undoStack, start,
            [read = m_read, write = m_write](
                PodProject& into, const PodProject& from) { write(into, read(from)); });
    }

private:
    QPointer<QuiltraDocument> m_document;
    QPointer<QUndoStack> m_undoStack;
    Reader m_read;
    Writer m_write;
    LinkWrite m_kind = LinkWrite::undoable;
    std::function<void()> m_followUp;
    std::shared_ptr<std::optional<PodProject>> m_gestureStart;
};
