/*
 * Puts two icon buttons in a row that pass clicks to the session's undo controller and take their
 * enabled state from it. Icons are tinted when they are made, and nothing here listens for a theme
 * change, so the owner calls retint() after one.
 */
#include "editor/toolbar/UndoRedoButtons.h"

#include "editor/SessionUndoController.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QUndoStack>

UndoRedoButtons::UndoRedoButtons(SessionUndoController& undo, QWidget* parent)
    : QWidget(parent)
    , m_controller(undo)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto make = [&](const QString& label) {
        auto* button = new QToolButton(this);
        button->setToolTip(label);
        // The buttons show only an icon, so assistive tools need the label as a name.
        button->setAccessibleName(label);
        row->addWidget(button);
        return button;
    };
    m_undo = make(QStringLiteral("取り消す"));
    m_redo = make(QStringLiteral("やり直す"));
    retint();
    connect(m_undo, &QToolButton::clicked, this, [this] { m_controller.undo(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { m_controller.redo(); });
    connect(&m_controller, &SessionUndoController::canUndoChanged, this, [this] { refresh(); });
    connect(&m_controller, &SessionUndoController::canRedoChanged, this, [this] { refresh(); });
    // The signals report later changes only; the state at construction is read here.
    refresh();
}

void UndoRedoButtons::refresh()
{
    m_undo->setEnabled(m_controller.canUndo());
    m_redo->setEnabled(m_controller.canRedo());
}

void UndoRedoButtons::retint()
{
    const QColor tint = AppTheme::current().accentLight;
    m_undo->setIcon(symbols::icon(QStringLiteral("arrow.uturn.backward"), tint, 16));
    m_redo->setIcon(symbols::icon(QStringLiteral("arrow.uturn.forward"), tint, 16));
}
