#pragma once

#include "platform/CameraBackend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The system's cameras and their plug events. V4L2 capture nodes watched through udev;
// when QUILTRA_TEST_CAMERAS is set, lavfi test cameras instead (see TestCameras).
// Main thread.
class CameraDevices final : public QObject
{
    Q_OBJECT
public:
    explicit CameraDevices(QObject* parent = nullptr);
    ~CameraDevices() override;

    QList<CameraDeviceInfo> devices();
    std::unique_ptr<CameraCapture> open(const QString& uniqueID);

Q_SIGNALS:
    void deviceConnected(const QString& uniqueID);
    void deviceDisconnected(const QString& uniqueID);

private:
    std::unique_ptr<CameraBackend> m_backend;
};

// The test source, chosen by QUILTRA_TEST_CAMERAS: entries separated by ";", each
// "id|name[|option,…]" with the options "size=WxH", "rate=N", "noport" (no video to
// capture), "refuse" (refused while another camera is open), "hang" (a stop request is
// not acted on: the movie ends only when the capture stops) and "slowclose=MS" (closing a
// movie takes MS milliseconds). The functions below act on the running source from
// tests; they do nothing otherwise.
namespace TestCameras
{
// Pulls the camera out: its running movie is cut, it leaves the list and a disconnect
// is reported.
void unplug(const QString& uniqueID);
// Lists it again and reports a connect.
void plug(const QString& uniqueID);
// Whether a capture of a test camera is still open (one ends on a worker after its
// engine went).
bool anyOpen();
} // namespace TestCameras
