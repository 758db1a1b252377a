#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One step of a coach-mark tour. Texts are shown as they are.
struct TourStep {
    QString id;             // also the anchor id when target is empty
    QString title;
    QString body;
    bool waitsForAction = false;
    QString script;         // empty: no read-aloud box
    QString target;         // anchor id of the control to spotlight
    QString hint;           // "trim" or "tap"; anything else draws nothing

    QString anchorId() const { return target.isEmpty() ? id : target; }
};

// The state of one screen's tour: its steps, the current step and whether it
// runs. The finish callback is called at most once per started tour: true when
// the user switched the guides off, false for every other ending. Main thread.
class CoachTourController final : public QObject {
    Q_OBJECT
public:
    using FinishCallback = std::function<void(bool suppressed)>;

    explicit CoachTourController(QObject* parent = nullptr);

    const QList<TourStep>& steps() const { return m_steps; }
    int index() const { return m_index; }
    bool isActive() const { return m_isActive; }
    std::optional<TourStep> currentStep() const;
    bool isLastStep() const { return m_index >= m_steps.size() - 1; }

    // An empty list does nothing; otherwise starts at step 0, dropping any callback
    // of an earlier tour that never ended.
    void start(const QList<TourStep>& steps, FinishCallback onFinish);
    void advance();
    void end(bool suppressed);

Q_SIGNALS:
    void changed();

private:
    QList<TourStep> m_steps;
    int m_index = 0;
    bool m_isActive = false;
    FinishCallback m_onFinish;
};
