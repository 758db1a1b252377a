#include "platform/CameraDevices.h"

CameraDevices::CameraDevices(QObject* parent)
    : QObject(parent)
{
    const QByteArray test = qgetenv("QUILTRA_TEST_CAMERAS");
    m_backend
        = test.isEmpty() ? makeV4l2CameraBackend() : makeTestCameraBackend(QString::fromUtf8(test));
    m_backend->onChange = [this](const QString& id, bool connected) {
        if (connected)
            Q_EMIT deviceConnected(id);
        else
            Q_EMIT deviceDisconnected(id);
    };
}

CameraDevices::~CameraDevices()
{
    m_backend->onChange = nullptr;
}

QList<CameraDeviceInfo> CameraDevices::devices()
{
    return m_backend->devices();
}

std::unique_ptr<CameraCapture> CameraDevices::open(const QString& uniqueID)
{
    return m_backend->open(uniqueID);
}
