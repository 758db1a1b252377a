#include "ui/ToastCenter.h"

#include "platform/AppPaths.h"

#include <cmath>

ToastMessage ToastMessage::make(const QString& text, Style style, double duration,
                                const QString& actionLabel, std::function<void()> action)
{
    return ToastMessage{AppPaths::newUuidString(), text, style, actionLabel, std::move(action),
                        duration};
}

ToastCenter::ToastCenter(QObject* parent) : QObject(parent)
{
    m_dismissTimer.setSingleShot(true);
    connect(&m_dismissTimer, &QTimer::timeout, this, &ToastCenter::onTimeout);
}

void ToastCenter::show(const ToastMessage& message)
{
    m_dismissTimer.stop();
    m_current = message;
    Q_EMIT currentChanged();
    // A negative or non-finite duration is treated as "go on the next turn".
    const double seconds = std::isfinite(message.duration) ? std::max(0.0, message.duration) : 0.0;
    m_timerMessageId = message.id;
    m_dismissTimer.start(int(std::min(seconds * 1000.0, 2.0e9)));
}

void ToastCenter::dismiss()
{
    m_dismissTimer.stop();
    if (!m_current)
        return;
    m_current.reset();
    Q_EMIT currentChanged();
}

void ToastCenter::triggerAction()
{
    if (!m_current || !m_current->hasAction())
        return;
    // Keep the callback alive while it runs: it may show another toast.
    const std::function<void()> action = m_current->action;
    action();
    dismiss();
}

void ToastCenter::onTimeout()
{
    if (!m_current || m_current->id != m_timerMessageId)
        return;
    dismiss();
}
