#pragma once

#include "platform/CameraCapture.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One camera as the system lists it. uniqueID is stable across plugging.
struct CameraDeviceInfo {
    QString uniqueID;
    QString localizedName;

    bool operator==(const CameraDeviceInfo&) const = default;
};

// Where cameras come from: V4L2 nodes, or the test source. Main thread.
class CameraBackend
{
public:
    virtual ~CameraBackend() = default;
    virtual QList<CameraDeviceInfo> devices() = 0;
    // Throws QuiltraError (see CameraCapture) or when the device is no longer there.
    virtual std::unique_ptr<CameraCapture> open(const QString& uniqueID) = 0;
    // Called on the main thread with the ID of a camera that appeared or went away.
    std::function<void(const QString& uniqueID, bool connected)> onChange;
};

// The two sources: V4L2 capture nodes with udev plug events, and the lavfi test
// cameras described by a QUILTRA_TEST_CAMERAS text.
std::unique_ptr<CameraBackend> makeV4l2CameraBackend();
std::unique_ptr<CameraBackend> makeTestCameraBackend(const QString& description);
