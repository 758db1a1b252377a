#include "ui/AlertDialog.h"

#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

AlertDialog::AlertDialog(const QString& title, const QString& message, QList<Button> buttons,
                         QWidget* parent)
    : QDialog(parent), m_entries(std::move(buttons))
{
    setWindowTitle(title);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto* heading = new ThemeLabel(title, this);
    heading->setTextStyle(TextStyle::headline, QFont::Bold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (!message.isEmpty()) {
        auto* text = new ThemeLabel(message, this, 80);
        text->setTextStyle(TextStyle::body);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < m_entries.size(); ++i) {
        const Button& entry = m_entries.at(i);
        auto* button = new QPushButton(entry.title, this);
        button->setAutoDefault(false);
        if (entry.role == Role::defaultAction) {
            button->setDefault(true);
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                                 " border: none; border-radius: 6px; padding: 6px 14px; }")
                                      .arg(colors::themeAccent().name()));
        } else if (entry.role == Role::destructive) {
            // Filled, so the warning colour reads on light and dark themes alike.
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 600;"
                                                 " border: none; border-radius: 6px; padding: 6px 14px; }")
                                      .arg(colors::brandRed().name()));
        }
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_buttons.append(button);
        row->addWidget(button);
    }
    column->addSpacing(8);
    column->addLayout(row);
}

void AlertDialog::choose(int index)
{
    m_chosen = index;
    done(m_entries.at(index).role == Role::cancel ? QDialog::Rejected : QDialog::Accepted);
}

void AlertDialog::reject()
{
    // Escape and the window's close button mean the cancel button, when there is one.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).role == Role::cancel) {
            choose(i);
            return;
        }
    }
    QDialog::reject();
}

AlertDialog* AlertDialog::present(QWidget* parent, const QString& title, const QString& message,
                                  QList<Button> buttons)
{
    auto* dialog = new AlertDialog(title, message, std::move(buttons), parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [dialog] {
        const int chosen = dialog->chosenIndex();
        if (chosen >= 0 && dialog->m_entries.at(chosen).action)
            dialog->m_entries.at(chosen).action();
    });
    dialog->open();
    return dialog;
}
