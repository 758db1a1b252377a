#pragma once

#include "ui/AppError.h"

#include <QColor>
#include <QWidget>

#include <functional>

// The inline error card: the category's symbol, the title, the message, the retry
// and recovery buttons when the error has actions, and a close button when given
// a dismiss action. Texts are shown as plain text. Main thread.
class AppErrorCard final : public QWidget {
    Q_OBJECT
public:
    explicit AppErrorCard(AppError error, std::function<void()> onDismiss = {},
                          QWidget* parent = nullptr);

    const AppError& error() const { return m_error; }

    // The category's tint: the warning colour for network, auth, quota and
    // validation, the danger colour for generic failures.
    static QColor tint(AppError::Category category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppError m_error;
    std::function<void()> m_onDismiss;
};
