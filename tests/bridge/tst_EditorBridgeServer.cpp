/*
 * Runs a real EditorBridgeServer on its Unix socket and checks the answers, the files it leaves on
 * disk and when it closes a connection. init() builds a new registry, server, document and undo
 * stack, and the tests start the server themselves, so that files or projects can be prepared
 * first. Client sends JSON requests ended by a line feed, and its pump() cuts the incoming bytes
 * into answers that tests wait for by running total. Client makes progress through the event loop,
 * which the QTest waits keep turning. Tests that need a peer which hangs up at once or leaves its
 * answers unread use raw POSIX sockets instead.
 */
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QUndoStack>

#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The id of the single block that init() puts into the document, so block 0 is what an edit naming
// this id changes.
const QString kBlockId = QStringLiteral("11111111-1111-4111-8111-111111111111");

// A tool on the other end of the socket, written the way an outside client would be.
class Client
{
public:
    Client()
    {
        // Connected before connectToServer(), so answers arriving right after the connection are
        // already picked up.
        QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket, [this] { pump(); });
        m_socket.connectToServer(EditorBridgeServer::socketPath());
    }

    // Runs the event loop for up to five seconds rather than just reading the state. True means
    // this end is connected; the server may not have accepted it yet, which is why some tests make
    // a round trip first.
    bool isConnected()
    {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QLocalSocket::ConnectedState; }, 5000);
    }
    // flush() hands the bytes to the system at once instead of on a later turn of the event loop,
    // which matters when the client is destroyed right after writing.
    void write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // `params` must be the text of a JSON object, since other JSON would turn into an empty object
    // here. Left empty, the key is omitted. The line feed at the end is what completes a request,
    // so tests chop it off to send an unfinished one.
    QByteArray request(const QString& id, const QString& method, const QString& token,
        const QByteArray& params = QByteArray()) const
    {
        QJsonObject obj { { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
            { QStringLiteral("token"), token } };
        if (!params.isEmpty())
            obj.insert(QStringLiteral("params"), QJsonDocument::fromJson(params).object());
        return QJsonDocument(obj).toJson(QJsonDocument::Compact) + '\n';
    }
    // Waits until `count` answers came in all told.
    bool waitForAnswers(qsizetype count, int timeoutMs = 5000)
    {
        // True as soon as enough answers are there, so extra ones go unnoticed. Tests that forbid
        // them also compare the size of answers().
        return QTest::qWaitFor([&] { return m_answers.size() >= count; }, timeoutMs);
    }
    // A socket that never got through is in the same state, so a true result does not by itself
    // show that a connection once existed.
    bool waitUntilClosed()
    {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QLocalSocket::UnconnectedState; }, 5000);
    }
    bool isOpen() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    const QList<QJsonObject>& answers() const { return m_answers; }
    const QList<QByteArray>& rawAnswers() const { return m_raw; }

private:
    // A read may end in the middle of a line or hold several. With "ab\ncd" in the buffer, "ab" is
    // taken as an answer and "cd" waits for its line feed.
    void pump()
    {
        m_buffer += m_socket.readAll();
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            m_raw.append(line);
            // A line that is not a JSON object becomes an empty object but still counts, so m_raw
            // and m_answers keep matching indexes.
            m_answers.append(QJsonDocument::fromJson(line).object());
        }
    }

    QLocalSocket m_socket;
    QByteArray m_buffer;
    // The lines without their line feed but with a carriage return if one was sent, which
    // framing() looks for.
    QList<QByteArray> m_raw;
    QList<QJsonObject> m_answers;
};

// A missing error or message gives an empty string, so comparing with a non-empty text also proves
// that the error is there.
QString errorOf(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("message"))
        .toString();
}

// Reads without trimming, so a stray line feed in the file would make the comparison with the
// server's token fail. A file that cannot be opened gives an empty string.
QString readToken()
{
    QFile file(EditorBridgeServer::tokenPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// lstat() looks at the path itself and does not follow a symbolic link. The result keeps the file
// type bits for S_ISSOCK, so callers mask it before comparing permissions. A path that cannot be
// examined gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

} // namespace

// The bridge's socket, token file and framing, exercised by a real client.
class TestEditorBridgeServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorBridgeRegistry> m_registry;
    // Declared after the registry it is built from, so it is destroyed before it.
    std::unique_ptr<EditorBridgeServer> m_server;
    std::unique_ptr<QuiltraDocument> m_document;
    std::unique_ptr<QUndoStack> m_undo;

    // A failed QVERIFY in here returns from this helper alone; the calling test carries on and is
    // still marked as failed.
    void startServer()
    {
        const QString socket = EditorBridgeServer::socketPath();
        // QTest fails a test when an ignored message does not arrive, so these two lines also
        // check that start() logs both texts, in full.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("starting at ") + socket));
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("ready at ") + socket));
        m_server->start();
        QVERIFY(m_server->isRunning());
    }

    // Whether a tool connecting now is answered, within ten seconds.
    bool aNewToolIsServed()
    {
        return QTest::qWaitFor(
            [this] {
                // Each try uses a fresh client, because the server may still be counting a closed
                // one and turn this one away. The short wait for the answer leaves time for
                // further tries.
                Client later;
                if (!later.isConnected())
                    return false;
                later.write(later.request(
                    QStringLiteral("l"), QStringLiteral("list_markers"), m_server->token()));
                return later.waitForAnswers(1, 500);
            },
            10000);
    }

private Q_SLOTS:
    // The block starts at 0 and has no speaker, which gives the transcript "[0:00] はい". The
    // Japanese name and text also show that non-ASCII characters survive the trip through the
    // socket.
    void init()
    {
        m_registry = std::make_unique<EditorBridgeRegistry>();
        m_server = std::make_unique<EditorBridgeServer>(*m_registry);
        m_document = std::make_unique<QuiltraDocument>();
        m_undo = std::make_unique<QUndoStack>();
        PodProject p;
        p.name = QStringLiteral("収録");
        TranscriptBlock b;
        b.id = kBlockId;
        b.start = 0;
        b.end = 4;
        b.text = QStringLiteral("はい");
        p.blocks = { b };
        m_document->replaceProject(p, nullptr);
        m_registry->setCurrentDocument(m_document.get());
        m_registry->setCurrentUndoStack(m_undo.get());
    }

    // The server goes first because the next init() replaces the registry before it replaces the
    // server. Stopping a server leaves its token file behind, so it is removed here and the next
    // test cannot read an old token by mistake.
    void cleanup()
    {
        m_server.reset();
        QFile::remove(EditorBridgeServer::tokenPath());
    }

    void startWritesAPrivateTokenFile()
    {
        startServer();
        const QString folder = EditorBridgeServer::directoryPath();
        // The folder is open to its owner alone, so other users cannot reach the socket or the
        // token inside it.
        QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
        QVERIFY(S_ISSOCK(modeOf(EditorBridgeServer::socketPath())));

        const QString token = readToken();
        // 32 hexadecimal digits and 4 hyphens make 36 bytes, so there is no room for a line feed
        // at the end.
        QCOMPARE(QFileInfo(EditorBridgeServer::tokenPath()).size(), 36);
        QCOMPARE(token, m_server->token());
        QCOMPARE(token, token.toUpper());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(token)
                    .hasMatch());
        // The mask 07777 takes in the setuid, setgid and sticky bits as well, so those must be
        // clear too.
        QCOMPARE(modeOf(EditorBridgeServer::tokenPath()) & 07777, mode_t(0600));
        // Nothing left beside it from the atomic write.
        QCOMPARE(QDir(folder)
                     .entryList(QDir::Files | QDir::System | QDir::Hidden)
                     .filter(QStringLiteral("bridge.token")),
            QStringList { QStringLiteral("bridge.token") });
    }

    void secondStartKeepsTheToken()
    {
        startServer();
        const QString token = m_server->token();
        // Called directly, because startServer() would fail if this second call did not log its
        // two lines again.
        m_server->start();
        QCOMPARE(m_server->token(), token);
        QCOMPARE(readToken(), token);
    }

    // An ordinary file takes the place of a socket left by an earlier run. Binding a Unix socket
    // fails while its path exists, so a successful connection shows that start() cleared the path
    // first.
    void staleSocketFileIsReplaced()
    {
        QFile stale(EditorBridgeServer::socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        startServer();
        Client client;
        QVERIFY(client.isConnected());
    }

    void listenFailureIsLoggedAndLeavesTheServerStopped()
    {
        // A folder where the socket should be cannot be removed or bound.
        const QString socket = EditorBridgeServer::socketPath();
        // The folder inside makes the path a non-empty directory, which neither unlink() nor
        // rmdir() can remove.
        QVERIFY(QDir().mkpath(socket + QStringLiteral("/inside")));
        // Just the start of the message is matched, so the reason after it may vary.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^failed to start: ")));
        m_server->start();
        QVERIFY(!m_server->isRunning());
        // With the obstacle gone, the same server object must be able to start, so a failed start
        // leaves nothing behind that blocks the next one.
        QVERIFY(QDir(socket).removeRecursively());
        startServer();
    }

    void answersAValidRequest()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        client.write(
            client.request(QStringLiteral("1"), QStringLiteral("get_project"), m_server->token()));
        QVERIFY(client.waitForAnswers(1));
        const QJsonObject answer = client.answers().at(0);
        QCOMPARE(answer.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
        QCOMPARE(answer.value(QStringLiteral("result"))
                     .toObject()
                     .value(QStringLiteral("name"))
                     .toString(),
            QStringLiteral("収録"));
    }

    // A bad token is answered with the id of its request, and then the connection ends.
    void wrongTokenClosesTheConnection()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        QString wrong = m_server->token();
        // Changes just the first character and keeps the length: a token starting with "7" now
        // starts with "A", and one starting with "A" starts with "B".
        wrong[0] = wrong[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        // The request after the bad one is never served.
        client.write(client.request(QStringLiteral("7"), QStringLiteral("get_project"), wrong)
            + client.request(
                QStringLiteral("8"), QStringLiteral("get_project"), m_server->token()));
        QVERIFY(client.waitForAnswers(1));
        QVERIFY(client.waitUntilClosed());
        // Counted after the close, when an answer to request 8 would already have arrived.
        QCOMPARE(client.answers().size(), 1);
        QCOMPARE(
            client.answers().at(0).value(QStringLiteral("id")).toString(), QStringLiteral("7"));
        QCOMPARE(errorOf(client.answers().at(0)), QStringLiteral("invalid token"));
        QVERIFY(!client.answers().at(0).contains(QStringLiteral("result")));
    }

    // The rows hold numbers because QTest fills the table before init() runs, when there is no
    // token to derive the variants from.
    void tokenComparisonIsExact_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("lower case") << 0;
        QTest::newRow("empty") << 1;
        QTest::newRow("longer") << 2;
        QTest::newRow("shorter") << 3;
    }
    void tokenComparisonIsExact()
    {
        QFETCH(int, variant);
        startServer();
        const QString token = m_server->token();
        // For the 36-character token the last three variants have 0, 37 and 35 characters, so a
        // comparison that stops at the shorter length would be caught.
        const QString given = variant == 0 ? token.toLower()
            : variant == 1                 ? QString()
            : variant == 2                 ? token + QStringLiteral("0")
                                           : token.chopped(1);
        Client client;
        QVERIFY(client.isConnected());
        client.write(client.request(QStringLiteral("t"), QStringLiteral("get_project"), given));
        QVERIFY(client.waitForAnswers(1));
        QCOMPARE(errorOf(client.answers().at(0)), QStringLiteral("invalid token"));
        QVERIFY(client.waitUntilClosed());
    }

    // The rows with the token "x" expect "invalid request", not "invalid token": the shape of a
    // request is checked before its token, and a malformed line does not cost the client its
    // connection.
    void invalidLinesKeepTheConnection_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty line") << QByteArray("\n");
        QTest::newRow("empty object") << QByteArray("{}\n");
        QTest::newRow("numeric id")
            << QByteArray("{\"id\":3,\"method\":\"get_project\",\"token\":\"x\"}\n");
        QTest::newRow("params array") << QByteArray(
            "{\"id\":\"3\",\"method\":\"get_project\",\"token\":\"x\",\"params\":[]}\n");
        QTest::newRow("not JSON") << QByteArray("hello\n");
    }
    void invalidLinesKeepTheConnection()
    {
        QFETCH(QByteArray, line);
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        client.write(line);
        QVERIFY(client.waitForAnswers(1));
        // The id comes back as an empty string, even for the row that sent the number 3. It is
        // neither missing nor null.
        QCOMPARE(client.answers().at(0).value(QStringLiteral("id")), QJsonValue(QString()));
        QCOMPARE(errorOf(client.answers().at(0)), QStringLiteral("invalid request"));

        client.write(client.request(
            QStringLiteral("next"), QStringLiteral("get_transcript"), m_server->token()));
        QVERIFY(client.waitForAnswers(2));
        QCOMPARE(client.answers().at(1).value(QStringLiteral("result")).toString(),
            QStringLiteral("[0:00] はい"));
        QVERIFY(client.isOpen());
    }

    void framing()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        const QString token = m_server->token();
        // Two requests in one write: two answers, in order.
        client.write(client.request(QStringLiteral("a"), QStringLiteral("get_transcript"), token)
            + client.request(QStringLiteral("b"), QStringLiteral("list_markers"), token));
        QVERIFY(client.waitForAnswers(2));
        QCOMPARE(
            client.answers().at(0).value(QStringLiteral("id")).toString(), QStringLiteral("a"));
        QCOMPARE(
            client.answers().at(1).value(QStringLiteral("id")).toString(), QStringLiteral("b"));
        // No markers gives an empty array, not null or a missing result.
        QCOMPARE(client.answers().at(1).value(QStringLiteral("result")), QJsonValue(QJsonArray()));

        // One request in two writes: answered once its line feed arrives.
        const QByteArray request
            = client.request(QStringLiteral("c"), QStringLiteral("get_transcript"), token);
        client.write(request.left(20));
        // Gives an answer to the unfinished line time to show up, so that the unchanged count
        // means something.
        QTest::qWait(100);
        QCOMPARE(client.answers().size(), 2);
        // Swaps the final line feed for a carriage return and line feed, so both line endings must
        // be accepted.
        client.write(request.mid(20).chopped(1) + "\r\n");
        QVERIFY(client.waitForAnswers(3));
        QCOMPARE(
            client.answers().at(2).value(QStringLiteral("id")).toString(), QStringLiteral("c"));
        // Every answer is one compact line.
        for (const QByteArray& raw : client.rawAnswers())
            QVERIFY(!raw.contains("\": ") && !raw.contains('\r'));
    }

    void editsThroughTheSocketAreUndoable()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        client.write(client.request(QStringLiteral("d"), QStringLiteral("delete_block"),
            m_server->token(), "{\"blockID\":\"" + kBlockId.toLower().toUtf8() + "\"}"));
        QVERIFY(client.waitForAnswers(1));
        QCOMPARE(client.answers().at(0).value(QStringLiteral("result")), QJsonValue(true));
        // Deleting marks the block and leaves it in the list, so index 0 is still valid here and
        // after the undo.
        QVERIFY(m_document->project().blocks.at(0).isDeleted);
        m_undo->undo();
        QVERIFY(!m_document->project().blocks.at(0).isDeleted);
    }

    // Method names are matched with their case. With a valid token, a wrong name costs the client
    // nothing but an error answer.
    void unknownMethodKeepsTheConnection()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        client.write(
            client.request(QStringLiteral("u"), QStringLiteral("Get_Project"), m_server->token()));
        QVERIFY(client.waitForAnswers(1));
        QCOMPARE(errorOf(client.answers().at(0)), QStringLiteral("unknown method: Get_Project"));
        QVERIFY(!client.answers().at(0).contains(QStringLiteral("result")));
        // Leaves time for a late close to arrive before the state is checked.
        QTest::qWait(50);
        QVERIFY(client.isOpen());
    }

    // The token is compared on each request and not once per connection: the same open client is
    // served with the old token until the server starts again, and is then turned away.
    void restartMakesANewTokenAndKeepsOpenConnections()
    {
        startServer();
        const QString oldToken = m_server->token();
        Client client;
        QVERIFY(client.isConnected());
        // A round trip: the server has accepted this connection before it stops.
        client.write(client.request(QStringLiteral("r"), QStringLiteral("list_markers"), oldToken));
        QVERIFY(client.waitForAnswers(1));

        // Ends listening and removes the socket file, but leaves accepted connections open.
        m_server->stop();
        QVERIFY(!m_server->isRunning());
        QVERIFY(!QFile::exists(EditorBridgeServer::socketPath()));
        QCOMPARE(readToken(), oldToken); // the token file stays
        // Still served after the stop; with the registry cleared there is no project.
        m_registry->setCurrentDocument(nullptr);
        client.write(client.request(QStringLiteral("s"), QStringLiteral("get_project"), oldToken));
        QVERIFY(client.waitForAnswers(2));
        QCOMPARE(errorOf(client.answers().at(1)),
            QStringLiteral(
                "Orvanta Studio "
                "で編集中のプロジェクトがありません(編集モードでアプリを開いてください)"));

        startServer();
        QVERIFY(m_server->token() != oldToken);
        QCOMPARE(readToken(), m_server->token());
        QVERIFY(client.isOpen());
        client.write(client.request(QStringLiteral("o"), QStringLiteral("get_project"), oldToken));
        QVERIFY(client.waitForAnswers(3));
        QCOMPARE(errorOf(client.answers().at(2)), QStringLiteral("invalid token"));
        QVERIFY(client.waitUntilClosed());
    }

    void overlongLineClosesTheConnection()
    {
        startServer();
        Client client;
        QVERIFY(client.isConnected());
        const QByteArray chunk(64 * 1024, 'x');
        // The chunks hold no line feed, so they form one growing line. The `<=` makes the total
        // pass the limit: if it were 1 MiB, 17 chunks of 64 KiB would be sent, one more than fits.
        // The loop ends early once the server hangs up.
        for (qsizetype sent = 0; sent <= EditorBridgeServer::kMaxLineBytes && client.isOpen();
             sent += chunk.size()) {
            client.write(chunk);
            QTest::qWait(1);
        }
        QVERIFY(client.waitUntilClosed());
        QCOMPARE(client.answers().size(), 1);
        QCOMPARE(errorOf(client.answers().at(0)), QStringLiteral("invalid request"));
    }

    void connectionsAreCapped()
    {
        startServer();
        // Holds the clients so that they stay connected and keep their places until the test lets
        // one go.
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < EditorBridgeServer::kMaxConnections; ++i) {
            clients.push_back(std::make_unique<Client>());
            QVERIFY(clients.back()->isConnected());
            // A round trip makes sure the server has accepted this one.
            clients.back()->write(clients.back()->request(
                QStringLiteral("p"), QStringLiteral("list_markers"), m_server->token()));
            QVERIFY(clients.back()->waitForAnswers(1));
        }
        // One client above the limit, which the server closes instead of keeping it waiting for a
        // place.
        Client extra;
        QVERIFY(extra.waitUntilClosed());

        // Once one closes, a new connection is served again.
        clients.pop_back();
        QVERIFY(aNewToolIsServed());
    }

    void clientsThatHangUpBeforeTheAnswerFreeTheirPlace_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("whole request") << QByteArray();
        // Leaves the server holding an unfinished line when the connection ends, which must not
        // keep the place taken.
        QTest::newRow("request and half of the next") << QByteArray("{\"id\":\"half");
    }
    void clientsThatHangUpBeforeTheAnswerFreeTheirPlace()
    {
        QFETCH(QByteArray, tail);
        startServer();
        // Used for its request() helper, but its constructor connects as well, so it holds one
        // place throughout the test.
        Client probe;
        const QByteArray line
            = probe.request(QStringLiteral("h"), QStringLiteral("list_markers"), m_server->token());
        // Twice the limit, so if closed connections kept their places, the server would be full
        // well before the end and the last check would fail.
        for (int i = 0; i < 2 * EditorBridgeServer::kMaxConnections; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            // Zeroed, so the path copied in below is followed by a zero byte.
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(EditorBridgeServer::socketPath());
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
            const QByteArray bytes = line + tail;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // would end the whole test program.
            QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                ssize_t(bytes.size()));
            ::close(fd);
            // Let the server read the request and answer into the closed socket.
            QTest::qWait(20);
        }
        QVERIFY(aNewToolIsServed());
    }

    void clientThatNeverReadsIsDropped()
    {
        // Each transcript answer carries about 256 KB of text.
        PodProject p = m_document->project();
        p.blocks[0].text = QString(256 * 1024, QLatin1Char('a'));
        m_document->replaceProject(p, nullptr);
        startServer();

        // A raw socket: nothing on this side ever reads.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(EditorBridgeServer::socketPath());
        // Strictly less, to leave room for the zero byte after the path.
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

        // Requests for three times the answers the server keeps for one client.
        const QJsonObject request { { QStringLiteral("id"), QStringLiteral("r") },
            { QStringLiteral("method"), QStringLiteral("get_transcript") },
            { QStringLiteral("token"), m_server->token() } };
        // For a limit of 8 MiB this would be 3 * 8388608 / 262144 = 96 requests.
        const int count = int(3 * EditorBridgeServer::kMaxUnsentBytes / (256 * 1024));
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
        const QByteArray batch = line.repeated(count);
        QCOMPARE(::send(fd, batch.constData(), size_t(batch.size()), MSG_NOSIGNAL),
            ssize_t(batch.size()));

        const bool hungUp = QTest::qWaitFor(
            [fd] {
                // A timeout of 0 makes poll() return at once, so the event loop keeps turning
                // between checks. POLLHUP is reported without being asked for, even while unread
                // answers are still queued.
                pollfd state { fd, POLLIN, 0 };
                return ::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP);
            },
            60000);
        ::close(fd);
        // Checked after the socket is closed, because a failing QVERIFY returns at once and would
        // leave it open.
        QVERIFY(hungUp);
    }

    // The text is a complete JSON request that lacks just its line feed. delete_block is used
    // because its effect would show in the document even though the client is gone and cannot
    // receive an answer.
    void unfinishedLastLineGetsNoAnswer()
    {
        startServer();
        auto client = std::make_unique<Client>();
        QVERIFY(client->isConnected());
        client->write(client
                          ->request(QStringLiteral("x"), QStringLiteral("delete_block"),
                              m_server->token(), "{\"blockID\":\"" + kBlockId.toUtf8() + "\"}")
                          .chopped(1));
        client.reset();
        QTest::qWait(100);
        QVERIFY(!m_document->project().blocks.at(0).isDeleted);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file,
// so its meta-object code has to be compiled here.
QUILTRA_TEST_MAIN(TestEditorBridgeServer)
#include "tst_EditorBridgeServer.moc"
