#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;

// An alert or confirmation: a title, a message shown as plain text, and buttons
// in exactly the order given. Roles decide the look and the keys: the cancel
// button answers Escape, the default button Enter, a destructive one is red.
class AlertDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Role { normal, cancel, destructive, defaultAction };
    struct Button {
        QString title;
        Role role = Role::normal;
        std::function<void()> action;
    };

    AlertDialog(const QString& title, const QString& message, QList<Button> buttons,
                QWidget* parent = nullptr);

    QList<QPushButton*> buttons() const { return m_buttons; }
    // The index of the button that closed the dialog, or -1.
    int chosenIndex() const { return m_chosen; }

    // Window-modal alert; runs the chosen button's action when it closes.
    static AlertDialog* present(QWidget* parent, const QString& title, const QString& message,
                                QList<Button> buttons);

protected:
    void reject() override;

private:
    void choose(int index);

    QList<Button> m_entries;
    QList<QPushButton*> m_buttons;
    int m_chosen = -1;
};
