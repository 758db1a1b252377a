#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Lets the focused control under a root widget keep the plain keys it uses itself
// (typing and caret keys in a field, arrows on a slider, spin box, combo box or list,
// Space on a button reached with Tab) when the window binds the same keys to
// shortcuts: the control claims them through ShortcutOverride, so a key does one
// thing. A button focused by a click leaves Space to the shortcut. Keys with Ctrl, Alt
// or Meta stay with the shortcuts. Main thread.
class FocusedControlKeys final : public QObject
{
    Q_OBJECT
public:
    explicit FocusedControlKeys(QWidget* root);

    // The widget is where the window's own keys are meant to answer, though it is a
    // list: it claims nothing.
    static void markAsKeySurface(QWidget* widget);
    // Whether the widget, focused, uses the pressed key itself.
    static bool usesKey(const QWidget* widget, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_root;
    // The button that Tab or Shift+Tab focused, until a click.
    QPointer<QWidget> m_tabbedButton;
    // Focus that moves because its control went away also reads as Tab: only while
    // the user is on the keyboard does it count as Tab.
    bool m_keyboardInUse = false;
};
