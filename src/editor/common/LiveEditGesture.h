#pragma once

#include "model/PodProject.h"
#include "model/QuiltraDocument.h"

#include <QString>

#include <optional>
#include <utility>

class QUndoStack;

// A drag or slider on one item (a block's gains, a music clip) writes its live values
// without undo and becomes one undo step when it ends, going back to where it began.
class LiveEditGesture {
public:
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
        if (stack)
            document.registerUndoStep(stack, *before);
    }

    // Ends a gesture cut short: the project as it began, nothing when none ran. The
    // caller registers it as a step if the gesture changed its item.
    std::optional<PodProject> take() { return std::exchange(m_before, std::nullopt); }

private:
    std::optional<PodProject> m_before;
    QString m_id;
};
