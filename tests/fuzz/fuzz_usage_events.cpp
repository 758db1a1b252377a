// The usage-event queue file (JSON Lines). Damaged lines are dropped alone; what
// the queue writes back after a change reads back as the same events.
#include "fuzz/FuzzTarget.h"

#include "app/AnalyticsEvent.h"
#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QJsonDocument>

namespace
{

QList<QByteArray> firstBatch(AnalyticsQueue& queue)
{
    QList<QByteArray> out;
    queue.takeBatch([&out](QList<AnalyticsEvent> batch) {
        for (const AnalyticsEvent& e : batch)
            out.append(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact));
    });
    (void)queue.isEmpty(); // waits for the batch
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    static Defaults defaults(fuzz::scratchFolder() + QStringLiteral("/usage-defaults.json"));
    static AnalyticsSwitch enabled(defaults);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/pending.jsonl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        fuzz::fail("cannot write the input");
    file.close();

    AnalyticsEvent added;
    added.name = QStringLiteral("fuzz");
    added.ts = 1.5;
    added.seq = 1;
    QList<QByteArray> expected;
    {
        AnalyticsQueue queue(enabled, path);
        queue.enqueue(added, [] {});
        expected = firstBatch(queue);
    }
    AnalyticsQueue reread(enabled, path);
    const QList<QByteArray> got = firstBatch(reread);
    FUZZ_CHECK(got == expected, input);
    return 0;
}
