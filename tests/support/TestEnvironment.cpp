#include "support/TestMain.h"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdlib>

namespace testsupport {

namespace {

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvanta-test-XXXXXX"));
    return dir;
}

void setFolder(const char* var, const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(path));
}

} // namespace

void prepareEnvironment()
{
    const QString base = root().path();
    setFolder("HOME", base + QStringLiteral("/home"));
    setFolder("XDG_CONFIG_HOME", base + QStringLiteral("/home/.config"));
    setFolder("XDG_DATA_HOME", base + QStringLiteral("/home/.local/share"));
    setFolder("XDG_CACHE_HOME", base + QStringLiteral("/home/.cache"));
    setFolder("XDG_STATE_HOME", base + QStringLiteral("/home/.local/state"));
    setFolder("XDG_RUNTIME_DIR", base + QStringLiteral("/runtime"));
    QDir().mkpath(base + QStringLiteral("/home/Documents"));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(base + QStringLiteral("/home/Documents")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
}

void settleNetwork()
{
    const bool settled = QTest::qWaitFor(
        [] { return qApp->findChildren<QNetworkReply*>().isEmpty(); }, 5000);
    if (!settled)
        qWarning("A network request was still in flight when the test program ended.");
}

QString environmentRoot()
{
    return root().path();
}

} // namespace testsupport
