#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// A short message shown at the bottom of an editor window.
struct ToastMessage {
    enum class Style { info, success, warning };

    QString id;   // fresh for every message made with make()
    QString text;
    Style style = Style::info;
    QString actionLabel;           // empty: no action button
    std::function<void()> action;  // empty: no action button
    double duration = 3.0;         // seconds on screen before it goes by itself

    static ToastMessage make(const QString& text, Style style, double duration = 3.0,
                             const QString& actionLabel = {}, std::function<void()> action = {});
    // Both a label and an action are needed for a button.
    bool hasAction() const { return !actionLabel.isEmpty() && bool(action); }
};

// The one toast of a window: a new message replaces the visible one at once and
// goes away after its own duration. Main thread; one per editor window.
class ToastCenter final : public QObject {
    Q_OBJECT
public:
    explicit ToastCenter(QObject* parent = nullptr);

    const std::optional<ToastMessage>& current() const { return m_current; }

    void show(const ToastMessage& message);
    // Removes the visible toast now and cancels its timer.
    void dismiss();
    // Runs the visible toast's action, then dismisses it.
    void triggerAction();

Q_SIGNALS:
    void currentChanged();

private:
    void onTimeout();

    std::optional<ToastMessage> m_current;
    QTimer m_dismissTimer;
    QString m_timerMessageId;
};
