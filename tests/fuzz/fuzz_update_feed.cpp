// The update feed: {"build": n, "version": "…", "pageURL": "https://…"}. Every body
// gives a verdict with a message; "available" exactly when the build is newer, a page
// only when it is a valid https address; nothing is read from a build that is not a
// whole number.
#include "fuzz/FuzzTarget.h"

#include "app/UpdateChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    for (const qint64 current : { qint64(0), qint64(72), std::numeric_limits<qint64>::max() }) {
        const UpdateChecker::Result r = UpdateChecker::interpret(input, current);
        FUZZ_CHECK(!r.message.isEmpty(), input);
        using Kind = UpdateChecker::Result::Kind;
        if (r.kind == Kind::failed)
            continue;
        FUZZ_CHECK((r.kind == Kind::available) == (r.build > current), input);
        FUZZ_CHECK(r.pageURL.isEmpty()
                || (r.pageURL.isValid() && r.pageURL.scheme() == QLatin1String("https")),
            input);
    }
    return 0;
}
