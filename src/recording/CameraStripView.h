#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CameraCaptureEngine;
class QBoxLayout;
class QLabel;
class RemoteCameraBrowser;

// The cameras of the recording screen, remote ones first then the selected local
// ones: small thumbnails in the header while idle (with the camera recording dot),
// or 16:9 tiles beside the lanes while a take runs. Tapping a local camera asks for
// its detail sheet. Main thread.
class CameraStripView final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { thumbnails, tiles };

    CameraStripView(Mode mode, CameraCaptureEngine& camera, RemoteCameraBrowser& remoteCameras,
        QWidget* parent = nullptr);

    // The camera whose detail sheet is open: its thumbnail lets the sheet take the
    // picture.
    void setExpandedCameraID(const std::optional<QString>& cameraID);
    // Only a shown strip holds previews: a camera's picture goes to its latest claim.
    void setActive(bool active);
    // Widgets of the shown cameras in order, named "remote:<name>" or "local:<id>".
    QList<QWidget*> items() const { return m_items; }

Q_SIGNALS:
    void cameraTapped(const QString& cameraID);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitTiles();
    void refreshDot();

    Mode m_mode;
    CameraCaptureEngine& m_camera;
    RemoteCameraBrowser& m_remote;
    std::optional<QString> m_expanded;
    bool m_active = true;
    QBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_items;
    QLabel* m_dot = nullptr;
};
