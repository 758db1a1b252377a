#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/HostingAPI.h"
#include "platform/Defaults.h"
#include "support/Futures.h"
#include "support/TestMain.h"

using testsupport::failureOf;
using testsupport::waitFor;

// The hosting settings are read once per process, so this program starts with
// addresses the client must refuse.
class TestHostingSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        defaults.setString(QStringLiteral("hostingAPIRoot"), QStringLiteral("http://example.com/api/v1"));
        defaults.setString(QStringLiteral("signInWithAppleAuthorizeURL"),
                           QStringLiteral("https://appleid.example.com/auth/authorize"));
    }

    void plainHttpElsewhereIsRefused()
    {
        auto f = HostingAPI::request(QStringLiteral("me"), "GET", QStringLiteral("secret"));
        QVERIFY(waitFor(f));
        const auto e = failureOf<QuiltraError>(f);
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("ホスティングサービスのアドレスの設定が正しくありません。"));
    }

    void signInCannotFormItsAddress()
    {
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> f = coordinator.start();
        QVERIFY(f.isFinished());
        const auto e = failureOf<WebSignInError>(f);
        QVERIFY(e);
        QCOMPARE(e->kind(), WebSignInError::Kind::BadURL);
        QCOMPARE(e->code(), -1000);
        QVERIFY(!coordinator.session());
    }

    void rootMustEndWithTheApiVersion()
    {
        Defaults defaults;
        defaults.setString(QStringLiteral("hostingAPIRoot"), QStringLiteral("https://example.com/v2"));
        // Still the value read at first use: nothing changes within the process.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, HostingAPI::baseURL());
    }
};

QUILTRA_TEST_MAIN(TestHostingSettings)
#include "tst_HostingSettings.moc"
