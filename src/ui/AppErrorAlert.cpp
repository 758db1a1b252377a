#include "ui/AppErrorAlert.h"

#include "ui/AlertDialog.h"


AppErrorAlert::AppErrorAlert(QWidget* host) : QObject(host), m_host(host) {}

AppErrorAlert::~AppErrorAlert()
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

QString AppErrorAlert::titleFor(const std::optional<AppError>& error)
{
    return error ? error->title : QStringLiteral("エラー");
}

AlertDialog* AppErrorAlert::dialog() const
{
    return m_dialog.data();
}

void AppErrorAlert::setError(std::optional<AppError> error)
{
    if (!error && !m_error)
        return;
    closeDialog();
    m_error = std::move(error);
    if (m_error) {
        QList<AlertDialog::Button> buttons;
        if (m_error->retry)
            buttons.append({m_error->retryLabel, AlertDialog::Role::normal, m_error->retry});
        if (m_error->showsRecovery())
            buttons.append({*m_error->recoveryLabel, AlertDialog::Role::normal, m_error->recovery});
        if (m_error->showsAlternative())
            buttons.append(
                { *m_error->alternativeLabel, AlertDialog::Role::normal, m_error->alternative });
        buttons.append({QStringLiteral("閉じる"), AlertDialog::Role::cancel, {}});

        auto* dialog = new AlertDialog(titleFor(m_error), m_error->message(), buttons, m_host);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::finished, this, [this, dialog, buttons] {
            // Emptied first, so that an action may present a new error.
            m_dialog = nullptr;
            m_error.reset();
            Q_EMIT errorChanged();
            const int chosen = dialog->chosenIndex();
            if (chosen >= 0 && buttons.at(chosen).action)
                buttons.at(chosen).action();
        });
        m_dialog = dialog;
        dialog->open();
    }
    Q_EMIT errorChanged();
}

void AppErrorAlert::setPresented(bool presented)
{
    if (!presented)
        setError(std::nullopt);
}

void AppErrorAlert::closeDialog()
{
    if (!m_dialog)
        return;
    m_dialog->disconnect(this);
    m_dialog->close();
    m_dialog = nullptr;
}
