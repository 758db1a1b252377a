#include "hosting/HostingTransport.h"
#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

using namespace HostingAPI::transport;

// A program that ends while its server still holds a request: in the checked build the
// leak checker finds nothing left of the network thread's objects.
class TestHostingExit : public QObject
{
    Q_OBJECT
private:
    FakeHttpServer m_server;
    QFuture<Incoming> m_held;

private Q_SLOTS:
    void requestHeldAtExit()
    {
        m_server.route("GET", "/held", FakeHttpServer::Response::none());
        Outgoing out;
        out.request = newRequest(QUrl(m_server.baseUrl() + QStringLiteral("/held")));
        m_held = send(out);
        QVERIFY(m_server.waitForRequests(1));
    }
};

QUILTRA_TEST_MAIN(TestHostingExit)
#include "tst_HostingExit.moc"
