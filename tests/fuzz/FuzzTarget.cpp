#include "fuzz/FuzzTarget.h"

#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

void prepareProcess()
{
    if (QCoreApplication::instance())
        return;
    testsupport::prepareEnvironment();
    // Outlives every input; never destroyed, as libFuzzer ends the process itself.
    static int argc = 1;
    static char name[] = "orvanta-fuzz";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-studio"));
}

QString scratchFolder()
{
    const QString path = testsupport::environmentRoot() + QStringLiteral("/scratch");
    QDir().mkpath(path);
    return path;
}

void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

} // namespace fuzz
