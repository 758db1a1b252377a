#pragma once

#include <QDialog>

class LiveStore;
class QLabel;
class QLineEdit;
class QPushButton;
class ToggleSwitch;

// The sheet in which the user applies once as a broadcaster: the service's
// guidelines, an on-air name and the consent, sent for review through the presenting
// screen's store. Closes itself when the service accepts; failures stay on the sheet
// as the store's error text. Window-modal. Main thread.
class BroadcasterOnboardingView final : public QDialog
{
    Q_OBJECT
public:
    explicit BroadcasterOnboardingView(LiveStore& store, QWidget* parent = nullptr);

    // Sends the trimmed name; closes the sheet when the service accepted it.
    void apply();

    QLabel* guidelinesLabel() const { return m_guidelines; }
    QLineEdit* nameField() const { return m_name; }
    ToggleSwitch* consentSwitch() const { return m_agreed; }
    QPushButton* applyButton() const { return m_apply; }
    QLabel* errorLabel() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    LiveStore& m_store;
    bool m_loaded = false;
    QLabel* m_guidelines = nullptr;
    QLineEdit* m_name = nullptr;
    ToggleSwitch* m_agreed = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_error = nullptr;
};
