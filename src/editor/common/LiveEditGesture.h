#pragma once

#include "model/GestureUndo.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QUndoStack;

// A drag or slider on one item (a block's gains, a music clip) writes its live values
// without undo and becomes one undo step when it ends, going back to where it began.
// The step restores that item only, so an edit landing during the drag stays.
class LiveEditGesture {
public:
    // Copies the item with the given id from `from` into `into`.
    using ItemPart
        = std::function<void(PodProject& into, const PodProject& from, const QString& id)>;
    explicit LiveEditGesture(ItemPart part)
        : m_part(std::move(part))
    {
    }

    bool isActive() const { return m_before.has_value(); }
    bool isOn(const QString& id) const { return m_before && m_id == id; }
    // The item of the running gesture, or of the last one ended.
    const QString& targetID() const { return m_id; }

    // A live value (commit false) or the gesture's last one (commit true). A commit
    // with no live value before it is an ordinary undoable edit.
    template <typename Edit>
    void write(QuiltraDocument& document, QUndoStack* stack, const QString& id, bool commit,
        const Edit& edit)
    {
        if (!commit) {
            if (!m_before) {
                m_before = document.project();
                m_id = id;
            }
            document.updateProject(nullptr, edit);
            return;
        }
        const std::optional<PodProject> before = std::exchange(m_before, std::nullopt);
        if (!before) {
            document.updateProject(stack, edit);
            return;
        }
        document.updateProject(nullptr, edit);
        registerStep(document, stack, *before);
    }

    // Ends a gesture cut short: the project as it began, nothing when none ran. The
    // caller registers it (registerStep) if the gesture changed its item.
    std::optional<PodProject> take() { return std::exchange(m_before, std::nullopt); }

    // The undo step of the gesture that began at `before`, for its item only.
    void registerStep(QuiltraDocument& document, QUndoStack* stack, const PodProject& before) const
    {
        registerGestureStep(document, stack, before,
            [part = m_part, id = m_id](
                PodProject& into, const PodProject& from) { part(into, from, id); });
    }

private:
    ItemPart m_part;
    std::optional<PodProject> m_before;
    QString m_id;
};
