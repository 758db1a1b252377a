#include "ui/AppErrorAlertDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QString AppErrorAlertDialog::titleFor(const std::optional<AppError>& error)
{
    return error ? error->title : QStringLiteral("エラー");
}

AppErrorAlertDialog::AppErrorAlertDialog(const AppError& error, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(error.title);
    setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    auto* title = plainLabel(error.title, this);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* message = plainLabel(error.message(), this);
    message->setObjectName(QStringLiteral("message"));
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto addButton = [&](const QString& text, std::function<void()> action) {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            done(action ? QDialog::Accepted : QDialog::Rejected);
            if (action)
                action();
        });
        buttons->addWidget(button);
        return button;
    };
    if (error.retry)
        addButton(error.retryLabel, error.retry)->setDefault(true);
    if (error.showsRecovery())
        addButton(*error.recoveryLabel, error.recovery);
    addButton(QStringLiteral("閉じる"), {}); // the cancel button: Escape does the same
    layout->addLayout(buttons);
}
