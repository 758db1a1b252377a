#include "platform/CameraBackend.h"
#include "platform/CameraDevices.h"
#include "platform/QuiltraError.h"

#include <QObject>
#include <QSize>
#include <QStringList>

#include <mutex>

namespace
{

struct TestCamera {
    QString id;
    QString name;
    QSize size { 640, 360 };
    int rate = 30;
    bool noPort = false;
    bool refuse = false;
    bool hang = false;
    int closeDelayMs = 0;
    bool present = true;
    // One flag per capture opened on it, so an unplug cuts every running movie.
    QList<std::weak_ptr<std::atomic<bool>>> openFlags;
};

class TestCameraBackend;

// The one test source of the process, shared by every backend made from it and the
// TestCameras functions. Main thread.
struct Registry {
    QList<TestCamera> cameras;
    QList<TestCameraBackend*> backends;
    TestCamera* find(const QString& id)
    {
        for (TestCamera& c : cameras)
            if (c.id == id)
                return &c;
        return nullptr;
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

QList<TestCamera> parse(const QString& description)
{
    QList<TestCamera> cameras;
    for (const QString& entry : description.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u'|');
        TestCamera camera;
        camera.id = parts.value(0).trimmed();
        camera.name = parts.value(1, camera.id).trimmed();
        for (const QString& option : parts.value(2).split(u',', Qt::SkipEmptyParts)) {
            const QString o = option.trimmed();
            if (o == u"noport")
                camera.noPort = true;
            else if (o == u"refuse")
                camera.refuse = true;
            else if (o == u"hang")
                camera.hang = true;
            else if (o.startsWith(u"slowclose="))
                camera.closeDelayMs = std::max(0, o.mid(10).toInt());
            else if (o.startsWith(u"rate="))
                camera.rate = std::max(1, o.mid(5).toInt());
            else if (o.startsWith(u"size=")) {
                const QStringList wh = o.mid(5).split(u'x');
                const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
                if (size.width() >= 16 && size.height() >= 16)
                    camera.size = size;
            }
        }
        if (!camera.id.isEmpty())
            cameras.append(camera);
    }
    return cameras;
}

class TestCameraBackend final : public CameraBackend
{
public:
    explicit TestCameraBackend(const QString& description)
    {
        Registry& r = registry();
        if (r.cameras.isEmpty())
            r.cameras = parse(description);
        r.backends.append(this);
    }
    ~TestCameraBackend() override { registry().backends.removeAll(this); }

    QList<CameraDeviceInfo> devices() override
    {
        QList<CameraDeviceInfo> list;
        for (const TestCamera& c : registry().cameras)
            if (c.present)
                list.append({ c.id, c.name });
        return list;
    }

    std::unique_ptr<CameraCapture> open(const QString& uniqueID) override
    {
        TestCamera* camera = registry().find(uniqueID);
        if (!camera || !camera->present)
            throw QuiltraError(1, QStringLiteral("カメラが見つかりません"));
        // Like a USB bus without bandwidth left: refused while another camera streams.
        if (camera->refuse && othersOpen(uniqueID))
            throw QuiltraError(32, QStringLiteral("この組み合わせでは同時収録できません"));
        CameraSource source;
        source.format = "lavfi";
        // Paced to the wall clock like a real camera. A camera without a port offers
        // only sound.
        source.url = camera->noPort
            ? QByteArray("sine=frequency=440:sample_rate=48000")
            : QStringLiteral("testsrc2=size=%1x%2:rate=%3,format=yuv420p,realtime")
                  .arg(camera->size.width())
                  .arg(camera->size.height())
                  .arg(camera->rate)
                  .toUtf8();
        source.ignoresStop = camera->hang;
        source.closeDelayMs = camera->closeDelayMs;
        auto capture = std::make_unique<CameraCapture>(source);
        camera->openFlags.append(source.unplugged);
        return capture;
    }

    static bool othersOpen(const QString& uniqueID)
    {
        for (TestCamera& c : registry().cameras) {
            c.openFlags.removeIf([](const auto& weak) { return weak.expired(); });
            if (c.id != uniqueID && !c.openFlags.isEmpty())
                return true;
        }
        return false;
    }

    void report(const QString& id, bool connected)
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this, id, connected] {
                if (onChange)
                    onChange(id, connected);
            },
            Qt::QueuedConnection);
    }

private:
    QObject m_context;
};

} // namespace

std::unique_ptr<CameraBackend> makeTestCameraBackend(const QString& description)
{
    return std::make_unique<TestCameraBackend>(description);
}

namespace TestCameras
{

void unplug(const QString& uniqueID)
{
    TestCamera* camera = registry().find(uniqueID);
    if (!camera || !camera->present)
        return;
    camera->present = false;
    for (const auto& weak : camera->openFlags)
        if (auto flag = weak.lock())
            flag->store(true);
    camera->openFlags.clear();
    for (TestCameraBackend* backend : registry().backends)
        backend->report(uniqueID, false);
}

void plug(const QString& uniqueID)
{
    TestCamera* camera = registry().find(uniqueID);
    if (!camera || camera->present)
        return;
    camera->present = true;
    for (TestCameraBackend* backend : registry().backends)
        backend->report(uniqueID, true);
}

bool anyOpen()
{
    for (const TestCamera& camera : registry().cameras)
        for (const auto& weak : camera.openFlags)
            if (!weak.expired())
                return true;
    return false;
}

} // namespace TestCameras
