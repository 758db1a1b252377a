#include "platform/CameraBackend.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <memory>

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

struct Node {
    CameraDeviceInfo info;
    QString path; // /dev/videoN
};

// What a node can do, from VIDIOC_QUERYCAP; nothing when it cannot be asked.
std::optional<v4l2_capability> capabilities(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability caps {};
    const int asked = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    ::close(fd);
    if (asked < 0)
        return std::nullopt;
    return caps;
}

bool capturesVideo(const v4l2_capability& caps)
{
    // device_caps describes this node; capabilities the whole device (which may also own
    // the metadata node beside it).
    const quint32 own
        = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return own & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
}

QString field(const __u8* text, size_t size)
{
    return QString::fromUtf8(
        reinterpret_cast<const char*>(text), qstrnlen(reinterpret_cast<const char*>(text), size));
}

// /dev/v4l/by-id names, by the node they point at: stable across ports and reboots.
QHash<QString, QString> byIdNames()
{
    QHash<QString, QString> names;
    const QDir dir(QStringLiteral("/dev/v4l/by-id"));
    for (const QFileInfo& link :
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names.insert(link.canonicalFilePath(), link.fileName());
    return names;
}

QList<Node> scan()
{
    QList<Node> nodes;
    const QHash<QString, QString> ids = byIdNames();
    const QDir dev(QStringLiteral("/dev"));
    QStringList entries = dev.entryList({ QStringLiteral("video*") }, QDir::System);
    std::sort(entries.begin(), entries.end(),
        [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
    for (const QString& entry : entries) {
        const QString path = dev.filePath(entry);
        const auto caps = capabilities(path);
        if (!caps || !capturesVideo(*caps))
            continue;
        Node node;
        node.path = path;
        node.info.uniqueID = ids.value(path, field(caps->bus_info, sizeof caps->bus_info));
        if (node.info.uniqueID.isEmpty())
            node.info.uniqueID = path;
        node.info.localizedName = field(caps->card, sizeof caps->card);
        nodes.append(node);
    }
    return nodes;
}

class V4l2CameraBackend final : public CameraBackend
{
public:
    V4l2CameraBackend()
    {
        m_nodes = scan();
        m_udev.reset(udev_new());
        if (!m_udev)
            return;
        m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
        if (!m_monitor
            || udev_monitor_filter_add_match_subsystem_devtype(
                   m_monitor.get(), "video4linux", nullptr)
                < 0
            || udev_monitor_enable_receiving(m_monitor.get()) < 0) {
            m_monitor.reset();
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(
            udev_monitor_get_fd(m_monitor.get()), QSocketNotifier::Read);
        QObject::connect(
            m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { receive(); });
    }

    QList<CameraDeviceInfo> devices() override
    {
        m_nodes = scan();
        QList<CameraDeviceInfo> list;
        for (const Node& n : m_nodes)
            list.append(n.info);
        return list;
    }

    std::unique_ptr<CameraCapture> open(const QString& uniqueID) override
    {
        const auto it = std::find_if(m_nodes.begin(), m_nodes.end(),
            [&](const Node& n) { return n.info.uniqueID == uniqueID; });
        if (it == m_nodes.end())
            throw QuiltraError(1, QStringLiteral("カメラが見つかりません"));
        const auto caps = capabilities(it->path);
        if (!caps || !capturesVideo(*caps))
            throw QuiltraError(31, QStringLiteral("映像ポートがありません"));
        CameraSource source;
        source.format = "v4l2";
        source.url = QFile::encodeName(it->path);
        return std::make_unique<CameraCapture>(source);
    }

private:
    void receive()
    {
        std::unique_ptr<udev_device, DeviceFree> device(
            udev_monitor_receive_device(m_monitor.get()));
        if (!device)
            return;
        const QString action = QString::fromUtf8(udev_device_get_action(device.get()));
        const QString path = QString::fromUtf8(udev_device_get_devnode(device.get()));
        if (action == u"add") {
            m_nodes = scan();
            for (const Node& n : m_nodes)
                if (n.path == path && onChange)
                    onChange(n.info.uniqueID, true);
        } else if (action == u"remove") {
            // The node is gone, so its ID comes from the last listing.
            for (const Node& n : m_nodes)
                if (n.path == path && onChange)
                    onChange(n.info.uniqueID, false);
            m_nodes = scan();
        }
    }

    QList<Node> m_nodes;
    std::unique_ptr<udev, UdevFree> m_udev;
    std::unique_ptr<udev_monitor, MonitorFree> m_monitor;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<CameraBackend> makeV4l2CameraBackend()
{
    return std::make_unique<V4l2CameraBackend>();
}
