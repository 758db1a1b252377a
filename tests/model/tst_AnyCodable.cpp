#include "model/AnyCodable.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Episode {
    QString title;
    int minutes = 0;
    QJsonObject toJson() const
    {
        return {{QStringLiteral("title"), title}, {QStringLiteral("minutes"), minutes}};
    }
};

QJsonValue parse(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

} // namespace

class TestAnyCodable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesEachKindByItsOwnJsonType_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::newRow("integer is a number") << QByteArray("1") << int(AnyCodable::Kind::Number);
        QTest::newRow("true is a bool") << QByteArray("true") << int(AnyCodable::Kind::Bool);
        QTest::newRow("false is a bool") << QByteArray("false") << int(AnyCodable::Kind::Bool);
        QTest::newRow("zero is a number") << QByteArray("0") << int(AnyCodable::Kind::Number);
        QTest::newRow("string") << QByteArray("\"1\"") << int(AnyCodable::Kind::String);
        QTest::newRow("null") << QByteArray("null") << int(AnyCodable::Kind::Null);
        QTest::newRow("empty array") << QByteArray("[]") << int(AnyCodable::Kind::Array);
        QTest::newRow("empty object") << QByteArray("{}") << int(AnyCodable::Kind::Object);
    }
    void decodesEachKindByItsOwnJsonType()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        const AnyCodable value = AnyCodable::fromJsonText(json);
        QCOMPARE(int(value.kind()), kind);
        QCOMPARE(value.toJsonText(), json);
    }

    void integralNumbersAreFloats()
    {
        const AnyCodable one = AnyCodable::fromJsonText("1");
        QCOMPARE(one.toNumber(), 1.0);
        QVERIFY(AnyCodable::fromJsonText("true").toBool());
        QVERIFY(AnyCodable::fromJsonText("[]").toArray().isEmpty());
        QVERIFY(AnyCodable::fromJsonText("{}").toObject().isEmpty());
    }

    void nestedDocumentRoundTrips()
    {
        const QByteArray text = R"({"blocks":[{"id":"a","speaker":null,"gain":0.5},{"id":"b","deleted":true}],"n":3})";
        const AnyCodable value = AnyCodable::fromJsonText(text);
        // value() hands back a copy, so keep the array itself rather than a reference into it
        const AnyCodable::Array blocks = value.toObject().value(QStringLiteral("blocks")).toArray();
        QCOMPARE(blocks.size(), 2);
        QVERIFY(blocks[0].toObject().value(QStringLiteral("speaker")).isNull());
        QCOMPARE(blocks[0].toObject().value(QStringLiteral("gain")).toNumber(), 0.5);
        QCOMPARE(blocks[1].toObject().value(QStringLiteral("deleted")).toBool(), true);
        QCOMPARE(value.toJson(), parse(text));

        AnyCodable copy = value; // an independent value
        copy = AnyCodable::null();
        QCOMPARE(value.toJson(), parse(text));
    }

    void refusesWhatIsNotOneJsonValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("two values") << QByteArray("1,2");
        QTest::newRow("broken") << QByteArray("{\"a\":");
        QTest::newRow("bare word") << QByteArray("yes");
    }
    void refusesWhatIsNotOneJsonValue()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, AnyCodable::fromJsonText(json));
    }

    void undefinedIsUnsupported()
    {
        try {
            AnyCodable::fromJson(QJsonValue(QJsonValue::Undefined));
            QFAIL("decoded an undefined value");
        } catch (const DecodingError& e) {
            QCOMPARE(e.reason(), QStringLiteral("unsupported JSON value"));
        }
    }

    void wrapperEncodesTheRecordInPlace()
    {
        const Episode episode{QStringLiteral("第1回"), 42};
        const AnyCodable::EncodableWrapper wrapper(episode);
        QCOMPARE(wrapper.toJson(), QJsonValue(episode.toJson()));
        const AnyCodable decoded = AnyCodable::fromJson(wrapper.toJson());
        QCOMPARE(decoded.kind(), AnyCodable::Kind::Object);
        QCOMPARE(decoded.toObject().value(QStringLiteral("minutes")).toNumber(), 42.0);
    }

    void refusesToEncodeNonFiniteNumbers()
    {
        QVERIFY_THROWS_EXCEPTION(EncodingError, AnyCodable::fromNumber(qInf()).toJson());
    }
};

QUILTRA_TEST_MAIN(TestAnyCodable)
#include "tst_AnyCodable.moc"
