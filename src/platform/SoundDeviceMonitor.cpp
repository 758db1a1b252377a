#include "platform/SoundDeviceMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace
{

struct UdevFree {
    void operator()(udev* u) const { udev_unref(u); }
};
struct MonitorFree {
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
struct DeviceFree {
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

} // namespace

struct SoundDeviceMonitor::Watch {
    std::unique_ptr<udev, UdevFree> context;
    std::unique_ptr<udev_monitor, MonitorFree> monitor;
    std::unique_ptr<QSocketNotifier> notifier;
};

SoundDeviceMonitor::SoundDeviceMonitor(QObject* parent)
    : QObject(parent)
{
    auto watch = std::make_unique<Watch>();
    watch->context.reset(udev_new());
    if (!watch->context)
        return;
    watch->monitor.reset(udev_monitor_new_from_netlink(watch->context.get(), "udev"));
    if (!watch->monitor
        || udev_monitor_filter_add_match_subsystem_devtype(watch->monitor.get(), "sound", nullptr)
            < 0
        || udev_monitor_enable_receiving(watch->monitor.get()) < 0)
        return;
    watch->notifier = std::make_unique<QSocketNotifier>(
        udev_monitor_get_fd(watch->monitor.get()), QSocketNotifier::Read);
    connect(watch->notifier.get(), &QSocketNotifier::activated, this, [this] { receive(); });
    m_watch = std::move(watch);
}

SoundDeviceMonitor::~SoundDeviceMonitor() = default;

bool SoundDeviceMonitor::isWatching() const
{
    return m_watch != nullptr;
}

void SoundDeviceMonitor::receive()
{
    std::unique_ptr<udev_device, DeviceFree> device(
        udev_monitor_receive_device(m_watch->monitor.get()));
    if (!device)
        return;
    const char* action = udev_device_get_action(device.get());
    const QLatin1String text(action ? action : "");
    if (text == QLatin1String("add") || text == QLatin1String("remove"))
        Q_EMIT devicesChanged();
}
