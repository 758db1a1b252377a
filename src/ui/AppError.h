#pragma once

#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

// The one shape in which a failure is shown to the user: a category (symbol and
// tint), a title, a cause, an optional next step, and optional retry and recovery
// actions. Does not change once built; copies share the same actions.
struct AppError {
    enum class Category { Network, Auth, Quota, Validation, Generic };

    QUuid id = QUuid::createUuid();
    Category category = Category::Generic;
    QString title;
    QString cause;
    std::optional<QString> nextStep;
    QString retryLabel = QStringLiteral("再試行");
    std::function<void()> retry;
    std::optional<QString> recoveryLabel;
    std::function<void()> recovery;
    // A second way out, shown after the recovery (e.g. the cloud beside the device).
    std::optional<QString> alternativeLabel;
    std::function<void()> alternative;

    // The cause, then a blank line and the next step when there is one.
    QString message() const;
    // Whether the card shows its row of action buttons.
    bool hasActions() const { return bool(retry) || bool(recovery) || bool(alternative); }
    // Whether a recovery button is shown: it needs both the action and a label.
    bool showsRecovery() const { return bool(recovery) && recoveryLabel.has_value(); }
    bool showsAlternative() const { return bool(alternative) && alternativeLabel.has_value(); }

    // The symbol name of each category (see ui/AppErrorCard for how it is drawn).
    static QString symbolName(Category category);
};

// Turns any failure into an AppError with the given title and retry action,
// choosing the category and the texts from the kind of failure. Never fails.
AppError makeAppError(const std::exception& error, const QString& title,
                      std::function<void()> retry = {});
