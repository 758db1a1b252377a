#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class CameraCaptureEngine;

// The live picture of one local camera, aspect-filled and mirrored when asked. A
// camera has one picture: only the view that claimed it last shows it, the others stay
// black. Main thread.
class CameraPreviewView final : public QWidget
{
    Q_OBJECT
public:
    CameraPreviewView(CameraCaptureEngine& engine, const QString& cameraID, bool mirrored,
        bool claim, QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    const QString& cameraID() const { return m_cameraID; }
    bool mirrored() const { return m_mirrored; }
    bool claim() const { return m_claim; }
    // Each setter is an update: a claiming view takes the camera's picture.
    void setCameraID(const QString& cameraID);
    void setMirrored(bool mirrored);
    void setClaim(bool claim);
    // Rounds the corners and draws a thin light border over the picture (0: square).
    void setCornerRadius(qreal radius);

    // True while this view holds its camera's picture.
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateView();

    QPointer<CameraCaptureEngine> m_engine;
    QString m_cameraID;
    bool m_mirrored = false;
    bool m_claim = false;
    qreal m_cornerRadius = 0;
};
