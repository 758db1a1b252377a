#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include "app/InAppBrowser.h"
#include "app/WebEngineSetup.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineView>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + ".png"));
}

// A loopback port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// The browser starts the web engine as the program does, for whoever runs the test
// (root included), and shows its own message for a page that cannot load.
class InAppBrowserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreachablePageShowsAJapaneseMessage()
    {
        QWidget presenter;
        presenter.show();
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/terms").arg(closedPort()));
        QPointer<InAppBrowser> browser = InAppBrowser::present(url, &presenter);
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        QTRY_VERIFY_WITH_TIMEOUT(browser->loadFailure()->isVisible(), 60000);
        QVERIFY(!browser->view()->isVisible());
        auto* title
            = browser->loadFailure()->findChild<QLabel*>(QStringLiteral("loadFailureTitle"));
        QCOMPARE(title->text(), QStringLiteral("ページを表示できませんでした"));
        auto* text = browser->loadFailure()->findChild<QLabel*>(QStringLiteral("loadFailureText"));
        QVERIFY(text->text().contains(QStringLiteral("インターネット")));
        saveShot(*browser, "browser-offline");
        browser->close();
    }

    void reachablePageIsShownAndAServerErrorPageStays_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("page") << 200;
        QTest::newRow("not found") << 404;
    }

    void reachablePageIsShownAndAServerErrorPageStays()
    {
        QFETCH(int, status);
        FakeHttpServer server;
        server.fallback([status](const FakeHttpServer::Request&) {
            FakeHttpServer::Response r;
            r.status = status;
            r.headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
            r.body = "<html><body><h1>Terms</h1></body></html>";
            return r;
        });
        QWidget presenter;
        presenter.show();
        QPointer<InAppBrowser> browser
            = InAppBrowser::present(QUrl(server.baseUrl() + "/terms"), &presenter);
        QSignalSpy loaded(browser->view(), &QWebEngineView::loadFinished);
        QVERIFY(server.waitForRequests(1, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        QVERIFY(browser->view()->isVisible());
        QVERIFY(!browser->loadFailure()->isVisible());
        browser->close();
    }
};

int main(int argc, char** argv)
{
    testsupport::prepareEnvironment();
    // Whatever the test runner set, the program's own preparation must suffice.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    prepareWebEngineForUser();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    InAppBrowserTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_InAppBrowser.moc"
