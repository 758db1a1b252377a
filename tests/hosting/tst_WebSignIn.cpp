#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/WebAuthDialog.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

using testsupport::failureOf;
using testsupport::waitFor;
using Kind = WebSignInError::Kind;

namespace {

const QString kState = QStringLiteral("5F0C1B2A-3D4E-4F60-8172-93A4B5C6D7E8");

QString stateSentIn(const FakeHttpServer::Request& request)
{
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("state"));
}

} // namespace

class TestWebSignIn : public QObject {
    Q_OBJECT
    FakeHostingService m_service;

    // The authorize page stays open: it never calls back.
    void authorizePageNeverCallsBack()
    {
        FakeHttpServer::Response page;
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        page.body = "<html><body>Apple ID</body></html>";
        m_service.server().route("GET", "/auth/authorize", page);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }
    void init() { m_service.reset(); }

    // The engine takes schemes only before it starts; main() registers "quiltra" before
    // the application object exists, as this test program's main does.
    void callbackSchemeIsKnownToARunningEngine()
    {
        // Another web page (the in-app browser) starts the engine before any sign-in;
        // this runs first, before any other test has made a sign-in window.
        QWebEngineProfile other;
        QWebEnginePage page(&other);
        QCOMPARE(QWebEngineUrlScheme::schemeByName("quiltra").name(), QByteArray("quiltra"));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("register the custom scheme|Too late to register")));
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> f = coordinator.start();
        QVERIFY(waitFor(f, 60000));
        QCOMPARE(f.result(), QStringLiteral("apple-identity-token"));
    }

    void authorizationAddressCarriesSixItemsInOrder()
    {
        const QUrl url = AppleWebSignInCoordinator::authorizationURL(
            QUrl(QStringLiteral("https://appleid.example.com/auth/authorize")),
            QUrl(QStringLiteral("https://svc.example.com/api/v1/auth/apple/callback")), kState);
        QCOMPARE(url.path(), QStringLiteral("/auth/authorize"));
        const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        QCOMPARE(items,
                 QStringList({QStringLiteral("response_type=code%20id_token"),
                              QStringLiteral("response_mode=fragment"),
                              QStringLiteral("client_id=com.velkmoor.Quiltra.web"),
                              QStringLiteral("redirect_uri=https://svc.example.com/api/v1/auth/apple/callback"),
                              QStringLiteral("scope="), QString(QStringLiteral("state=") + kState)}));
    }

    void callbackAddress_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("token"); // empty: fails
        QTest::addColumn<int>("kind");
        const QString state = QStringLiteral("&state=") + kState;
        QTest::newRow("token and state") << QString(QStringLiteral("quiltra://auth?identityToken=abc.def") + state)
                                         << QStringLiteral("abc.def") << 0;
        QTest::newRow("first of two") << QString(QStringLiteral("quiltra://auth?identityToken=one&identityToken=two") + state)
                                      << QStringLiteral("one") << 0;
        QTest::newRow("percent-encoded value")
            << QString(QStringLiteral("quiltra://auth?identityToken=a%2Bb%3D") + state) << QStringLiteral("a+b=") << 0;
        QTest::newRow("token only in the fragment")
            << QString(QStringLiteral("quiltra://auth?") + state.mid(1) + QStringLiteral("#identityToken=abc"))
            << QString() << int(Kind::BadServerResponse);
        QTest::newRow("name in another case")
            << QString(QStringLiteral("quiltra://auth?identitytoken=abc") + state) << QString()
            << int(Kind::BadServerResponse);
        QTest::newRow("item without value")
            << QString(QStringLiteral("quiltra://auth?identityToken") + state) << QString()
            << int(Kind::BadServerResponse);
        QTest::newRow("no query") << QStringLiteral("quiltra://auth") << QString() << int(Kind::BadServerResponse);
        QTest::newRow("state missing") << QStringLiteral("quiltra://auth?identityToken=abc") << QString()
                                       << int(Kind::StateMismatch);
        QTest::newRow("state of another attempt")
            << QStringLiteral("quiltra://auth?identityToken=abc&state=00000000-0000-0000-0000-000000000000")
            << QString() << int(Kind::StateMismatch);
    }
    void callbackAddress()
    {
        QFETCH(QString, callback);
        QFETCH(QString, token);
        QFETCH(int, kind);
        try {
            const QString got = AppleWebSignInCoordinator::identityToken(QUrl(callback), kState);
            QCOMPARE(got, token);
            QVERIFY(!token.isEmpty());
        } catch (const WebSignInError& e) {
            QVERIFY2(token.isEmpty(), qPrintable(e.message()));
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.code(), -1011);
        }
    }

    void emptyTokenValueIsReturned()
    {
        QCOMPARE(AppleWebSignInCoordinator::identityToken(
                     QUrl(QString(QStringLiteral("quiltra://auth?identityToken=&state=") + kState)), kState),
                 QString());
    }

    void pageHandsBackTheToken()
    {
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> f = coordinator.start();
        QVERIFY(waitFor(f, 60000));
        QCOMPARE(f.result(), QStringLiteral("apple-identity-token"));
        QVERIFY(!coordinator.session()->isVisible());

        const FakeHttpServer::Request authorize = m_service.server().requestsTo("/auth/authorize").first();
        const QUrlQuery query(QString::fromUtf8(authorize.query));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 QString(m_service.apiRoot() + QStringLiteral("/auth/apple/callback")));
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("com.velkmoor.Quiltra.web"));
        QCOMPARE(m_service.server().requestsTo("/api/v1/auth/apple/callback").size(), 1);
    }

    void callbackWithoutTheSentStateIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("wrong state") << int(FakeHostingService::CallbackState::Wrong);
        QTest::newRow("missing state") << int(FakeHostingService::CallbackState::Missing);
    }
    void callbackWithoutTheSentStateIsRefused()
    {
        QFETCH(int, mode);
        m_service.callbackState = FakeHostingService::CallbackState(mode);
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> f = coordinator.start();
        QVERIFY(waitFor(f, 60000));
        const auto e = failureOf<WebSignInError>(f);
        QVERIFY(e);
        QCOMPARE(e->kind(), Kind::StateMismatch);
    }

    void eachStartSendsAFreshState()
    {
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> first = coordinator.start();
        QVERIFY(waitFor(first, 60000));
        QFuture<QString> second = coordinator.start();
        QVERIFY(waitFor(second, 60000));
        QCOMPARE(second.result(), QStringLiteral("apple-identity-token"));
        const auto requests = m_service.server().requestsTo("/auth/authorize");
        QCOMPARE(requests.size(), 2);
        QVERIFY(stateSentIn(requests[0]) != stateSentIn(requests[1]));
        QCOMPARE(stateSentIn(requests[0]).size(), 36);
        QCOMPARE(stateSentIn(requests[0]), stateSentIn(requests[0]).toUpper());
    }

    void closingTheWindowCancels()
    {
        authorizePageNeverCallsBack();
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> f = coordinator.start();
        QVERIFY(coordinator.session());
        QTRY_VERIFY_WITH_TIMEOUT(!m_service.server().requestsTo("/auth/authorize").isEmpty(), 60000);
        QVERIFY(!f.isFinished());
        coordinator.session()->close();
        QVERIFY(waitFor(f));
        const auto e = failureOf<WebSignInError>(f);
        QVERIFY(e);
        QCOMPARE(e->kind(), Kind::Cancelled);
        QCOMPARE(e->code(), 1);
    }

    void secondStartBringsTheOpenWindowForward()
    {
        authorizePageNeverCallsBack();
        AppleWebSignInCoordinator coordinator;
        QFuture<QString> first = coordinator.start();
        QPointer<WebAuthDialog> window = coordinator.session();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(!m_service.server().requestsTo("/auth/authorize").isEmpty(), 60000);
        // The user presses sign-in again while the sign-in window is the active one.
        QApplication::setActiveWindow(window);
        QFuture<QString> second = coordinator.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);
        QCOMPARE(coordinator.session(), window.data());
        QVERIFY(window->isVisible());
        QVERIFY(!first.isFinished());
        QVERIFY(!second.isFinished());
        QCOMPARE(m_service.server().requestsTo("/auth/authorize").size(), 1);

        window->close();
        QVERIFY(waitFor(second));
        QCOMPARE(failureOf<WebSignInError>(second)->kind(), Kind::Cancelled);
        // Once that attempt ended, a start opens a new window.
        m_service.server().clearRoutes();
        QFuture<QString> third = coordinator.start();
        QVERIFY(waitFor(third, 60000));
        QCOMPARE(third.result(), QStringLiteral("apple-identity-token"));
    }

    // Offline: the program's own Japanese message, not the engine's English page.
    void unreachablePageShowsAJapaneseMessage()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        WebAuthDialog window(QUrl(QStringLiteral("http://127.0.0.1:%1/auth/authorize").arg(closed)),
            QStringLiteral("quiltra"));
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.loadFailure()->isVisible(), 60000);
        auto* title = window.loadFailure()->findChild<QLabel*>(QStringLiteral("loadFailureTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("ページを表示できませんでした"));
    }

    void presentedOverTheActiveWindow()
    {
        QWidget main;
        main.show();
        QApplication::setActiveWindow(&main);
        QCOMPARE(AppleWebSignInCoordinator::presentationAnchor(), &main);
        main.hide();
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(AppleWebSignInCoordinator::presentationAnchor(), nullptr);
    }
};

int main(int argc, char** argv)
{
    testsupport::prepareEnvironment();
    AppleWebSignInCoordinator::registerCallbackScheme();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    TestWebSignIn tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_WebSignIn.moc"
