#pragma once

#include <QDialog>
#include <QList>

class CameraCaptureEngine;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class RemoteCameraBrowser;

// Where the cameras of a take are chosen: the local cameras with a rescan, and the
// phones found nearby, connected after the user confirms the pairing code. Phones
// are looked for only while the sheet is shown. Window-modal; main thread.
class AddCameraSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kScanSpinnerMs = 600;

    AddCameraSheet(
        CameraCaptureEngine& camera, RemoteCameraBrowser& remoteCameras, QWidget* parent = nullptr);
    ~AddCameraSheet() override;

    bool isScanning() const { return m_isScanning; }
    void rescan();

    QPushButton* rescanButton() const { return m_rescan; }
    QList<QPushButton*> cameraRows() const { return m_cameraRows; }
    QList<QLabel*> connectedRows() const { return m_connectedRows; }
    QList<QPushButton*> discoveredRows() const { return m_discoveredRows; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* searchingRow() const { return m_searching; }
    QPushButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void askPairing(
        const QString& cameraName, const QString& code, std::function<void(bool)> answer);

    CameraCaptureEngine& m_camera;
    RemoteCameraBrowser& m_remote;
    bool m_isScanning = false;
    bool m_browsing = false;

    QPushButton* m_rescan = nullptr;
    QWidget* m_spinner = nullptr;
    QVBoxLayout* m_cameraLayout = nullptr;
    QList<QPushButton*> m_cameraRows;
    QVBoxLayout* m_phoneLayout = nullptr;
    QList<QLabel*> m_connectedRows;
    QList<QPushButton*> m_discoveredRows;
    QLabel* m_error = nullptr;
    QWidget* m_searching = nullptr;
    QPushButton* m_done = nullptr;
};
