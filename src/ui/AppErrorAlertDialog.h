#pragma once

#include "ui/AppError.h"

#include <QDialog>

#include <optional>

// The error alert: the error's title, its message as plain text, and the buttons
// retry (when set), recovery (when it has an action and a label) and "閉じる",
// in that order. Any button closes the alert; an action runs after it closed.
class AppErrorAlertDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AppErrorAlertDialog(const AppError& error, QWidget* parent = nullptr);

    // The alert's title for what the owner holds: "エラー" when nothing.
    static QString titleFor(const std::optional<AppError>& error);
};
