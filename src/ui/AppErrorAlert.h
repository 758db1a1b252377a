#pragma once

#include "ui/AppError.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AlertDialog;
class QWidget;

// Shows the error an owner holds as a window-modal alert over its host, for as
// long as it holds one; closing the alert empties it. The buttons are retry (when
// set), recovery and alternative (each when it has an action and a label) and
// "閉じる", in that order;
// any button closes the alert and its action runs after that. Main thread.
class AppErrorAlert final : public QObject {
    Q_OBJECT
public:
    explicit AppErrorAlert(QWidget* host);
    ~AppErrorAlert() override;

    const std::optional<AppError>& error() const { return m_error; }
    // Presents the error (replacing one on show), or closes the alert when empty.
    void setError(std::optional<AppError> error);

    bool isPresented() const { return m_error.has_value(); }
    // Hiding empties the held error; asking to show changes nothing.
    void setPresented(bool presented);

    // The alert's title for what the owner holds: "エラー" when nothing.
    static QString titleFor(const std::optional<AppError>& error);

    AlertDialog* dialog() const;

Q_SIGNALS:
    void errorChanged();

private:
    void closeDialog();

    QPointer<QWidget> m_host;
    std::optional<AppError> m_error;
    QPointer<AlertDialog> m_dialog;
};
