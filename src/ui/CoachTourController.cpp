/*
 * Steps through a tour and emits changed() on each move, after which listeners read currentStep()
 * again.
 */
#include "ui/CoachTourController.h"

CoachTourController::CoachTourController(QObject* parent) : QObject(parent) {}

std::optional<TourStep> CoachTourController::currentStep() const
{
    if (!m_isActive || m_index < 0 || m_index >= m_steps.size())
        return std::nullopt;
    return m_steps.at(m_index);
}

void CoachTourController::start(const QList<TourStep>& steps, FinishCallback onFinish)
{
    if (steps.isEmpty())
        return;
    m_steps = steps;
    m_onFinish = std::move(onFinish);
    m_index = 0;
    m_isActive = true;
    Q_EMIT changed();
}

void CoachTourController::advance()
{
    if (!m_isActive)
        return;
    if (m_index >= m_steps.size() - 1) {
        end(false);
        return;
    }
    ++m_index;
    Q_EMIT changed();
}

// The state is cleared and the callback moved out before anything is called, so a listener or the
// callback itself can start another tour without losing either callback.
void CoachTourController::end(bool suppressed)
{
    if (!m_isActive)
        return;
    m_isActive = false;
    FinishCallback callback = std::move(m_onFinish);
    m_onFinish = nullptr;
    Q_EMIT changed();
    if (callback)
        callback(suppressed);
}
