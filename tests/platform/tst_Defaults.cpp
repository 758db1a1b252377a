#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

class TestDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typesRoundTripThroughTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            Defaults d(path);
            d.setBool(QStringLiteral("analyticsEnabled"), false);
            d.setInt(QStringLiteral("editReminder.hour"), 21);
            d.setDouble(QStringLiteral("gain"), -3.5);
            d.setString(QStringLiteral("protectVoiceName"), QStringLiteral("山田"));
            d.setData(QStringLiteral("blob"), QByteArray("\x00\xff\x10", 3));
            d.setArray(QStringLiteral("soundPresets"), QJsonArray{1, QStringLiteral("a")});
            d.setObject(QStringLiteral("obj"), QJsonObject{{QStringLiteral("k"), true}});
        }
        Defaults d(path);
        QCOMPARE(d.boolValue(QStringLiteral("analyticsEnabled")), std::optional<bool>(false));
        QCOMPARE(d.intValue(QStringLiteral("editReminder.hour")), std::optional<qint64>(21));
        QCOMPARE(d.doubleValue(QStringLiteral("editReminder.hour")), std::optional<double>(21.0));
        QCOMPARE(d.doubleValue(QStringLiteral("gain")), std::optional<double>(-3.5));
        QCOMPARE(d.stringValue(QStringLiteral("protectVoiceName")), std::optional<QString>(QStringLiteral("山田")));
        QCOMPARE(d.dataValue(QStringLiteral("blob")), std::optional<QByteArray>(QByteArray("\x00\xff\x10", 3)));
        QCOMPARE(d.arrayValue(QStringLiteral("soundPresets"))->size(), 2);
        QCOMPARE(d.objectValue(QStringLiteral("obj"))->value(QStringLiteral("k")).toBool(), true);
    }

    void wrongTypeReadsAsAbsent_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("string under int key") << QStringLiteral(R"({"k":"21"})");
        QTest::newRow("fraction under int key") << QStringLiteral(R"({"k":1.5})");
        QTest::newRow("bool under int key") << QStringLiteral(R"({"k":true})");
        QTest::newRow("null") << QStringLiteral(R"({"k":null})");
    }
    void wrongTypeReadsAsAbsent()
    {
        QFETCH(QString, json);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json.toUtf8());
        f.close();
        Defaults d(path);
        QCOMPARE(d.intValue(QStringLiteral("k")), std::nullopt);
        QCOMPARE(d.intValue(QStringLiteral("k"), 7), 7);
    }

    void dataIsNotAString()
    {
        QTemporaryDir dir;
        Defaults d(dir.filePath(QStringLiteral("d.json")));
        d.setData(QStringLiteral("k"), "abc");
        QCOMPARE(d.stringValue(QStringLiteral("k")), std::nullopt);
        QCOMPARE(d.objectValue(QStringLiteral("k")), std::nullopt);
        d.setString(QStringLiteral("s"), QStringLiteral("abc"));
        QCOMPARE(d.dataValue(QStringLiteral("s")), std::nullopt);
    }

    void changeSignalOnlyOnRealChange()
    {
        QTemporaryDir dir;
        Defaults d(dir.filePath(QStringLiteral("d.json")));
        QSignalSpy spy(&d, &Defaults::valueChanged);
        d.setInt(QStringLiteral("a"), 1);
        d.setInt(QStringLiteral("a"), 1);
        d.setInt(QStringLiteral("a"), 2);
        d.remove(QStringLiteral("a"));
        d.remove(QStringLiteral("a"));
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("a"));
    }

    void refusesNonFiniteDoubles()
    {
        QTemporaryDir dir;
        Defaults d(dir.filePath(QStringLiteral("d.json")));
        d.setDouble(QStringLiteral("x"), 1.0);
        d.setDouble(QStringLiteral("x"), std::nan(""));
        QCOMPARE(d.doubleValue(QStringLiteral("x")), std::optional<double>(1.0));
    }

    void damagedFileIsKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();
        Defaults d(path);
        d.setBool(QStringLiteral("b"), true);
        QFile aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{not json"));
        QCOMPARE(Defaults(path).boolValue(QStringLiteral("b")), std::optional<bool>(true));
    }
};

QUILTRA_TEST_MAIN(TestDefaults)
#include "tst_Defaults.moc"
