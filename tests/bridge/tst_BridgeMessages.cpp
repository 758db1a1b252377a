/*
 * Pins the bridge's line format in both directions. BridgeRequest::fromLine() turns one line into
 * a request or nothing, and the rows show which shapes it accepts. BridgeResponse::toLine() writes
 * a success or a failure as one JSON object ending in a line feed, or gives nothing if the result
 * has no JSON form.
 */
#include "bridge/BridgeRequest.h"
#include "bridge/BridgeResponse.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

// The wire form of the bridge: which lines are requests, how answers are written.
class TestBridgeMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsRequests_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("paramCount"); // -1: no params
        // The members of a valid request without braces, so each row can add to them or wrap them
        // differently.
        const QByteArray base = R"("id":"a","method":"get_project","token":"T")";
        QTest::newRow("plain") << "{" + base + "}" << true << -1;
        QTest::newRow("carriage return before the line feed") << "{" + base + "}\r" << true << -1;
        // An explicit null counts as no params at all; an array or a text in its place makes the
        // request invalid.
        QTest::newRow("params null") << "{" + base + ",\"params\":null}" << true << -1;
        QTest::newRow("params object")
            << "{" + base + R"(,"params":{"a":1,"b":[true,null],"c":{"d":"e"}}})" << true << 3;
        QTest::newRow("extra keys ignored") << "{" + base + ",\"extra\":[1,2]}" << true << -1;
        QTest::newRow("empty line") << QByteArray() << false << -1;
        QTest::newRow("empty object") << QByteArray("{}") << false << -1;
        QTest::newRow("not JSON") << QByteArray("get_project") << false << -1;
        QTest::newRow("array") << "[{" + base + "}]" << false << -1;
        QTest::newRow("numeric id")
            << QByteArray(R"({"id":1,"method":"get_project","token":"T"})") << false << -1;
        QTest::newRow("no token") << QByteArray(R"({"id":"a","method":"get_project"})") << false
                                  << -1;
        QTest::newRow("no method") << QByteArray(R"({"id":"a","token":"T"})") << false << -1;
        QTest::newRow("params array") << "{" + base + ",\"params\":[]}" << false << -1;
        QTest::newRow("params text") << "{" + base + ",\"params\":\"x\"}" << false << -1;
        // A line holds exactly one object, so text after the first one invalidates the whole line.
        QTest::newRow("two objects") << "{" + base + "}{" + base + "}" << false << -1;
    }
    void readsRequests()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(int, paramCount);
        const auto request = BridgeRequest::fromLine(line);
        QCOMPARE(request.has_value(), valid);
        if (!request)
            return;
        QCOMPARE(request->id, QStringLiteral("a"));
        QCOMPARE(request->method, QStringLiteral("get_project"));
        QCOMPARE(request->token, QStringLiteral("T"));
        QCOMPARE(request->params.has_value(), paramCount >= 0);
        if (paramCount >= 0) {
            QCOMPARE(request->params->size(), paramCount);
            // Only the row with three params gets here, and its "a" is 1.
            QCOMPARE(request->params->value(QStringLiteral("a")).toNumber(), 1.0);
        }
    }

    void writesOneCompactLine()
    {
        // The slash, the whole number held as a double and the non-ASCII letter each have a
        // spelling of their own on the wire.
        const BridgeResponse r = BridgeResponse::success(QStringLiteral("x/1"),
            AnyCodable::fromObject({ { QStringLiteral("n"), AnyCodable::fromNumber(12.0) },
                { QStringLiteral("f"), AnyCodable::fromNumber(0.1) },
                { QStringLiteral("t"), AnyCodable::fromString(QStringLiteral("a/b ä")) } }));
        const QByteArray line = r.toLine();
        QVERIFY(line.endsWith('\n'));
        // Readers split the stream at line feeds, so the only one may be at the end.
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.contains("\"id\":\"x\\/1\""));
        // 12.0 is written without a fraction. Both endings are allowed because the order of the
        // members is not fixed here.
        QVERIFY(line.contains("\"n\":12,") || line.contains("\"n\":12}"));
        QVERIFY(line.contains("\"f\":0.1"));
        QVERIFY(line.contains("a\\/b \xC3\xA4")); // UTF-8, slash escaped
        const QJsonObject back = QJsonDocument::fromJson(line).object();
        QCOMPARE(back.value(QStringLiteral("id")).toString(), QStringLiteral("x/1"));
        QVERIFY(!back.contains(QStringLiteral("error")));
    }

    void errorsCarryNoResult()
    {
        // A null id is written as an empty string, not left out. Comparing the whole object also
        // proves there is no "result" key.
        const QJsonObject back = QJsonDocument::fromJson(
            BridgeResponse::failure(QString(), QStringLiteral("invalid request")).toLine())
                                     .object();
        QCOMPARE(back,
            (QJsonObject { { QStringLiteral("id"), QString() },
                { QStringLiteral("error"),
                    QJsonObject {
                        { QStringLiteral("message"), QStringLiteral("invalid request") } } } }));
    }

    // A null result keeps its key, so the answer can still be told from one without a result.
    void nullResultIsWritten()
    {
        const QByteArray line
            = BridgeResponse::success(QStringLiteral("a"), AnyCodable::null()).toLine();
        QCOMPARE(line, QByteArray("{\"id\":\"a\",\"result\":null}\n"));
    }

    void unwritableResultSendsNothing()
    {
        // JSON has no way to write infinity, so toLine() returns no bytes at all, not even the
        // line feed, instead of a broken line.
        const BridgeResponse r = BridgeResponse::success(
            QStringLiteral("a"), AnyCodable::fromNumber(std::numeric_limits<double>::infinity()));
        QVERIFY(r.toLine().isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestBridgeMessages)
#include "tst_BridgeMessages.moc"
