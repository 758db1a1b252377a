/*
 * Lets the focused control keep the keys it needs when a shortcut would otherwise take them. Qt
 * sends a ShortcutOverride event before it matches shortcuts; accepting it makes the key arrive as
 * an ordinary key press. The filter does so for widgets under the root when usesKey() claims the
 * key, or for Space on a button reached by Tab. Focus changes, clicks and key presses pass through
 * unchanged and only update which button that is.
 */
#include "ui/FocusedControlKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace
{

constexpr char kKeySurface[] = "leavesKeysToShortcuts";

bool isCaretKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Enter, Tab and Escape carry control characters, so they do not count and stay free for
// shortcuts.
bool isPrintable(const QKeyEvent& event)
{
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isEditing(const QKeyEvent& event)
{
    return isPrintable(event) || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
}

// A field takes typing while it can be edited, and its caret keys always.
bool fieldUses(bool readOnly, const QKeyEvent& event)
{
    return isCaretKey(event.key()) || (!readOnly && isEditing(event));
}

} // namespace

FocusedControlKeys::FocusedControlKeys(QWidget* root)
    : QObject(root)
    , m_root(root)
{
    // The override event goes to the focused control, deep inside the root; only an
    // application filter sees it before the control does.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void FocusedControlKeys::markAsKeySurface(QWidget* widget)
{
    widget->setProperty(kKeySurface, true);
}

// False only means that the filter does not step in; the control still receives the event and may
// accept it itself. Shift is not among the modifiers tested, so capitals count as typing. The key
// surface mark is tested before the types, so it overrides what a list or a field would claim.
bool FocusedControlKeys::usesKey(const QWidget* widget, const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (widget->property(kKeySurface).toBool())
        return false;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return fieldUses(field->isReadOnly(), event);
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return fieldUses(text->isReadOnly(), event);
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return fieldUses(text->isReadOnly(), event);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return fieldUses(spin->isReadOnly(), event);
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // Not editable, it opens on Space and picks by first letters.
        return combo->isEditable() ? fieldUses(false, event)
                                   : isCaretKey(event.key()) || isPrintable(event);
    }
    if (qobject_cast<const QAbstractItemView*>(widget))
        return isCaretKey(event.key()) || isPrintable(event);
    if (qobject_cast<const QAbstractSlider*>(widget))
        return isCaretKey(event.key());
    return false;
}

bool FocusedControlKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::FocusIn
            && type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf() stays within one window, so dialogs opened from the root are left alone.
    if (widget != m_root && !m_root->isAncestorOf(widget))
        return false;
    if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The Tab press reaches the filter before the focus change it causes, so the flag is
        // already set here. Focus arriving any other way clears the remembered button.
        const bool tabbed
            = m_keyboardInUse && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        m_tabbedButton = tabbed && qobject_cast<QAbstractButton*>(widget) ? widget : nullptr;
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
        m_keyboardInUse = type == QEvent::KeyPress;
        if (!m_keyboardInUse)
            m_tabbedButton = nullptr;
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Space with Shift held is not claimed, nor is Space on a button that was focused by a click.
    const bool pressesButton = widget == m_tabbedButton && key.key() == Qt::Key_Space
        && !(key.modifiers() & ~Qt::KeypadModifier);
    if (!pressesButton && !usesKey(widget, key))
        return false;
    // Both are needed: accepting tells Qt to skip the shortcut, and returning true keeps the
    // control from handling the override event itself.
    event->accept();
    return true;
}
