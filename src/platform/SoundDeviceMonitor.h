#pragma once

#include <QObject>

#include <memory>

// Sound cards coming and going, from the kernel's device events of the "sound"
// subsystem. Where the events cannot be watched (no udev, no netlink in a
// container) it stays silent. Main thread.
class SoundDeviceMonitor final : public QObject
{
    Q_OBJECT
public:
    explicit SoundDeviceMonitor(QObject* parent = nullptr);
    ~SoundDeviceMonitor() override;

    bool isWatching() const;

Q_SIGNALS:
    // A sound device was added or removed.
    void devicesChanged();

private:
    struct Watch;
    void receive();

    std::unique_ptr<Watch> m_watch;
};
