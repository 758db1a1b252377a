#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Draws a ring in the theme's accent around the control that keyboard navigation
// (Tab, Shift+Tab, a shortcut) focused, whatever that control paints itself; a
// click hides it until the keyboard moves focus again. A control may set the
// property "focusRingRadius" (points) to match its shape. One per application,
// made by the application object; main thread.
class FocusRing final : public QObject
{
    Q_OBJECT
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The control the ring is drawn around, or null while hidden.
    QWidget* target() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* widget);
    void hide();
    void place();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_overlay;
    // Focus moved by the program (a page change hiding the focused control) also
    // reads as Tab: the ring shows only while the user is using the keyboard.
    bool m_keyboardInUse = false;
};
