#include "ui/AppErrorAlert.h"

#include "ui/AppErrorAlertDialog.h"

AppErrorAlert::AppErrorAlert(QWidget* host) : QObject(host), m_host(host) {}

AppErrorAlert::~AppErrorAlert()
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

void AppErrorAlert::setError(std::optional<AppError> error)
{
    if (!error && !m_error)
        return;
    closeDialog();
    m_error = std::move(error);
    if (m_error) {
        m_dialog = new AppErrorAlertDialog(*m_error, m_host);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->setWindowModality(Qt::WindowModal);
        connect(m_dialog, &QDialog::finished, this, [this] {
            m_dialog = nullptr;
            m_error.reset();
            Q_EMIT errorChanged();
        });
        m_dialog->open();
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
