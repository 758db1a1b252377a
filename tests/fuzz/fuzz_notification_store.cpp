// The pending-notification store as the next start finds it. A store that reads
// gives the same pending list to every later reader, also after a request is added;
// one that does not is kept aside byte for byte and read as empty.
#include "fuzz/FuzzTarget.h"

#include "platform/NotificationCenter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{

QByteArray listed(const QList<NotificationRequest>& requests)
{
    QJsonArray array;
    for (const NotificationRequest& r : requests)
        array.append(r.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        // Due requests are sent to a bus that is not there, so nothing leaves the process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvanta-fuzz-bus");
        fuzz::prepareProcess();
        return true;
    }();
    (void)once;
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/notifications.json");
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        fuzz::fail("cannot write the input");
    file.close();

    const QDateTime now(QDate(2026, 12, 16), QTime(9, 30, 15));
    const auto clock = [now] { return now; };
    QList<NotificationRequest> pending;
    {
        NotificationCenter center(path, clock);
        pending = center.pendingRequests();
        QFile aside(bad);
        if (aside.open(QIODevice::ReadOnly))
            FUZZ_CHECK(aside.readAll() == input && pending.isEmpty(), input);
        FUZZ_CHECK(NotificationCenter(path, clock).pendingRequests() == pending,
            input + "\n--- first read:\n" + listed(pending));

        NotificationRequest added;
        added.identifier = QStringLiteral("fuzz-added");
        added.trigger = NotificationTrigger { 2027, 1, 1, 0, 0 };
        center.add(added);
        pending.removeIf([](const NotificationRequest& r) {
            return r.identifier == QLatin1String("fuzz-added");
        });
        pending.append(added);
        FUZZ_CHECK(center.pendingRequests() == pending, input);
    }
    const QList<NotificationRequest> reread = NotificationCenter(path, clock).pendingRequests();
    FUZZ_CHECK(reread == pending,
        input + "\n--- expected:\n" + listed(pending) + "\n--- read:\n" + listed(reread));
    return 0;
}
