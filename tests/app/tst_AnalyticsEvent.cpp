/*
 * Checks the two JSON forms of an event. The stored form has to come back unchanged and is strict
 * about its thirteen keys and their types, while the upload form uses snake case keys and carries
 * props only when the stored text parses as a JSON object. The tests start from one fully filled
 * sample and change at most one part of it, so a failing row points straight at the key or text
 * concerned.
 */
#include "app/AnalyticsEvent.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSet>

namespace {

AnalyticsEvent sample()
{
    AnalyticsEvent e;
    e.name = QStringLiteral("export_complete");
    // The quarter second is exact in binary, so the fraction cannot get lost to rounding on the
    // way through a JSON number.
    e.ts = 1765843200.25;
    e.installID = QStringLiteral("8a1f1b4c-1111-4222-8333-944455556666");
    e.sessionID = QStringLiteral("0b5e7a10-aaaa-4bbb-8ccc-dddddddddddd");
    e.seq = 7;
    e.appVersion = QStringLiteral("1.4");
    e.build = 812;
    e.platform = QStringLiteral("linux");
    e.deviceClass = QStringLiteral("linux");
    e.osMajor = 12;
    e.locale = QStringLiteral("ja_JP");
    e.plan = QStringLiteral("pro");
    e.propsJSON = QStringLiteral(R"({"duration_s":12.5})");
    return e;
}

// Comparing sets ignores order but still fails on a surplus key as well as on a missing one.
QSet<QString> keysOf(const QJsonObject& o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

class TestAnalyticsEvent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFormRoundTrips()
    {
        const AnalyticsEvent e = sample();
        const QJsonObject stored = e.toJson();
        QCOMPARE(stored.size(), 13);
        QCOMPARE(stored.value(QStringLiteral("installID")).toString(), e.installID);
        const AnalyticsEvent back = AnalyticsEvent::fromJson(stored);
        // Comparing the JSON again covers all thirteen stored values at once; the two lines after
        // it read the numbers from the fields themselves.
        QCOMPARE(back.toJson(), stored);
        QCOMPARE(back.seq, 7);
        QCOMPARE(back.ts, 1765843200.25);
    }

    void storedFormNeedsEveryKeyWithItsType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        const QStringList keys{"name", "ts", "installID", "sessionID", "seq", "appVersion",
                               "build", "platform", "deviceClass", "osMajor", "locale",
                               "plan", "propsJSON"};
        for (const QString& key : keys)
            QTest::addRow("missing %s", qPrintable(key)) << key << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("seq as string") << "seq" << QJsonValue(QStringLiteral("7"));
        // 7.5 is a valid JSON number, so checking for a number is not enough: it has to be
        // refused, not cut down to 7.
        QTest::newRow("seq fractional") << "seq" << QJsonValue(7.5);
        QTest::newRow("build as string") << "build" << QJsonValue(QStringLiteral("812"));
        QTest::newRow("osMajor as bool") << "osMajor" << QJsonValue(true);
        QTest::newRow("ts as string") << "ts" << QJsonValue(QStringLiteral("1"));
        QTest::newRow("name null") << "name" << QJsonValue(QJsonValue::Null);
        QTest::newRow("propsJSON as object") << "propsJSON" << QJsonValue(QJsonObject());
    }
    void storedFormNeedsEveryKeyWithItsType()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject stored = sample().toJson();
        // Undefined stands for an absent key. The null row differs: there the key stays and holds
        // null, which must fail too.
        if (value.isUndefined())
            stored.remove(key);
        else
            stored.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(DecodingError, AnalyticsEvent::fromJson(stored));
    }

    void storedFormIgnoresOtherKeys()
    {
        QJsonObject stored = sample().toJson();
        stored.insert(QStringLiteral("extra"), 1);
        QCOMPARE(AnalyticsEvent::fromJson(stored).name, QStringLiteral("export_complete"));
    }

    void uploadFormHasSnakeCaseKeysAndPropsOnlyForAnObject_data()
    {
        QTest::addColumn<QString>("propsJSON");
        QTest::addColumn<QJsonValue>("props"); // Undefined: no "props" key
        QTest::newRow("empty object") << "{}" << QJsonValue(QJsonObject());
        QTest::newRow("object") << R"({"screen":"home","n":[1,2]})"
                                << QJsonValue(QJsonObject{{"screen", "home"},
                                                          {"n", QJsonArray{1, 2}}});
        // Valid JSON that is not an object gives no props key at all, rather than a null or an
        // empty object.
        QTest::newRow("array") << "[1]" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("scalar") << "1" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not json") << "x" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty text") << "" << QJsonValue(QJsonValue::Undefined);
    }
    void uploadFormHasSnakeCaseKeysAndPropsOnlyForAnObject()
    {
        QFETCH(QString, propsJSON);
        QFETCH(QJsonValue, props);
        AnalyticsEvent e = sample();
        e.propsJSON = propsJSON;
        const QJsonObject up = e.uploadDictionary();
        QSet<QString> expected{"name", "ts", "install_id", "session_id", "seq", "app_version",
                               "build", "platform", "device_class", "os_major", "locale", "plan"};
        if (!props.isUndefined())
            expected.insert(QStringLiteral("props"));
        QCOMPARE(keysOf(up), expected);
        // Looking up an absent key yields Undefined, so this one comparison serves the rows with
        // props and those without.
        QCOMPARE(up.value(QStringLiteral("props")), props);
        QCOMPARE(up.value(QStringLiteral("install_id")).toString(), e.installID);
        QCOMPARE(up.value(QStringLiteral("os_major")).toInteger(), 12);
        QCOMPARE(up.value(QStringLiteral("ts")).toDouble(), e.ts);
    }
};

QUILTRA_TEST_MAIN(TestAnalyticsEvent)
#include "tst_AnalyticsEvent.moc"
