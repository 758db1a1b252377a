#include "fuzz/FuzzTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

namespace
{

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvanta-fuzz-XXXXXX"));
    return dir;
}

void setFolder(const char* var, const QString& path)
{
    QDir().mkpath(path);
    qputenv(var, QFile::encodeName(path));
}

} // namespace

void prepareProcess()
{
    if (QCoreApplication::instance())
        return;
    const QString base = root().path();
    setFolder("HOME", base + QStringLiteral("/home"));
    setFolder("XDG_CONFIG_HOME", base + QStringLiteral("/home/.config"));
    setFolder("XDG_DATA_HOME", base + QStringLiteral("/home/.local/share"));
    setFolder("XDG_CACHE_HOME", base + QStringLiteral("/home/.cache"));
    setFolder("XDG_RUNTIME_DIR", base + QStringLiteral("/runtime"));
    QFile::setPermissions(
        base + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Outlives every input; never destroyed, as libFuzzer ends the process itself.
    static int argc = 1;
    static char name[] = "orvanta-fuzz";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-studio"));
}

QString scratchFolder()
{
    const QString path = root().path() + QStringLiteral("/scratch");
    QDir().mkpath(path);
    return path;
}

void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

} // namespace fuzz
