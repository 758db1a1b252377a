/*
 * Checks how ShowTemplate is read from and written to JSON. The reading tests start from one
 * complete stored object: the first checks the values it gives, and the second spoils a single key
 * per row and expects a DecodingError. The last test writes a template, looks at the stored form
 * and reads it back to an equal one.
 */
#include "model/ShowTemplate.h"
#include "support/TestMain.h"

#include <QJsonDocument>

namespace
{

const char* kComplete = R"({"id":"0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b","name":"番組A",
    "createdAt":86400.5,"videoExport":{"aspect":"square"},"videoDesign":{},
    "backgroundImage":"iVBORw0K","frameImage":null})";

// Parses anew on each call, so a test can change its object without affecting another.
QJsonObject complete()
{
    return QJsonDocument::fromJson(QByteArray(kComplete)).object();
}

} // namespace

class TestShowTemplate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheStoredForm()
    {
        const ShowTemplate t = ShowTemplate::fromJson(complete());
        QCOMPARE(t.id, QStringLiteral("0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B"));
        QCOMPARE(t.name, QStringLiteral("番組A"));
        // 86400.5 seconds is one day and half a second, counted from the start of 1 January 2001
        // in UTC.
        QCOMPARE(t.createdAt, QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
        QCOMPARE(t.videoExport.aspect, VideoExportOptions::Aspect::Square);
        QCOMPARE(t.videoDesign, VideoDesign());
        QCOMPARE(t.backgroundImage, std::optional<QByteArray>(QByteArray::fromBase64("iVBORw0K")));
        QVERIFY(!t.frameImage);
    }

    void rejectsBadFiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::newRow("no id") << QStringLiteral("id") << QJsonValue(QJsonValue::Undefined);
        // QUuid itself accepts braces, so parsing the id with it wouldn't be enough to refuse this
        // one.
        QTest::newRow("id with braces") << QStringLiteral(
            "id") << QJsonValue(QStringLiteral("{0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b}"));
        QTest::newRow("null name") << QStringLiteral("name") << QJsonValue(QJsonValue::Null);
        QTest::newRow("no createdAt")
            << QStringLiteral("createdAt") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("createdAt as text")
            << QStringLiteral("createdAt") << QJsonValue(QStringLiteral("2024-01-01T00:00:00Z"));
        QTest::newRow("no videoExport")
            << QStringLiteral("videoExport") << QJsonValue(QJsonValue::Undefined);
        // The key must be there, although an empty object is enough and gives the default design.
        QTest::newRow("no videoDesign")
            << QStringLiteral("videoDesign") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("videoDesign as array")
            << QStringLiteral("videoDesign") << QJsonValue(QJsonArray());
        // By default QByteArray::fromBase64 skips characters it doesn't know and would return
        // empty data here, so refusing this text takes a strict check.
        QTest::newRow("image not Base64")
            << QStringLiteral("backgroundImage") << QJsonValue(QStringLiteral("***"));
        // An image may be null or absent, but a value of another type is an error.
        QTest::newRow("image as number") << QStringLiteral("frameImage") << QJsonValue(3);
        QTest::newRow("bad export enum")
            << QStringLiteral("videoExport")
            << QJsonValue(QJsonObject { { QStringLiteral("codec"), QStringLiteral("H264") } });
    }
    void rejectsBadFiles()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Starting from a valid object leaves the row's key as the only possible cause of the
        // error.
        QJsonObject obj = complete();
        if (value.isUndefined())
            obj.remove(key);
        else
            obj.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(DecodingError, ShowTemplate::fromJson(obj));
    }

    void roundTrip()
    {
        ShowTemplate t;
        t.name = QStringLiteral("x");
        t.frameImage = QByteArray("\x89PNG\r\n\x1a\n", 8);
        t.videoDesign.emphasisBold = false;
        const QJsonObject obj = t.toJson();
        // An image that isn't set leaves its key out, while reading accepts both an absent key and
        // null.
        QVERIFY(!obj.contains(QStringLiteral("backgroundImage")));
        QCOMPARE(
            obj.value(QStringLiteral("frameImage")).toString(), QStringLiteral("iVBORw0KGgo="));
        // Ids are stored in upper case, and reading also turns a lower case id into upper case.
        QCOMPARE(obj.value(QStringLiteral("id")).toString(), t.id.toUpper());
        QVERIFY(obj.value(QStringLiteral("createdAt")).isDouble());
        QCOMPARE(ShowTemplate::fromJson(obj), t);
    }
};

QUILTRA_TEST_MAIN(TestShowTemplate)
#include "tst_ShowTemplate.moc"
