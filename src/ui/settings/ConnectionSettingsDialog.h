#pragma once

#include <QDialog>

class Defaults;
class EndpointSettingsPanel;
class QPushButton;

// The connection settings: the local speech recogniser and the local language model
// this program may use instead of the cloud, each with its own test. Reached from the
// account page and from every prompt that needs one. Window-modal; main thread.
class ConnectionSettingsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectionSettingsDialog(Defaults& defaults, QWidget* parent = nullptr);

    // Opens a dialog over the parent's window that deletes itself when closed.
    static ConnectionSettingsDialog* present(Defaults& defaults, QWidget* parent);

    EndpointSettingsPanel* speechPanel() const { return m_speech; }
    EndpointSettingsPanel* modelPanel() const { return m_model; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refreshSave();

    EndpointSettingsPanel* m_speech = nullptr;
    EndpointSettingsPanel* m_model = nullptr;
    QPushButton* m_save = nullptr;
};
