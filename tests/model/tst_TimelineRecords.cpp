#include "model/BGMClip.h"
#include "model/BlockGroup.h"
#include "model/Marker.h"
#include "model/PlannedTopic.h"
#include "model/TranscriptBlock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <limits>

namespace
{

const QString kId = QStringLiteral("5D3C0B2A-1F4E-4A6B-9C8D-7E6F5A4B3C2D");

// Fixtures use single quotes to stay readable.
QJsonObject parse(QByteArray text)
{
    text.replace('\'', '"');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text.constData());
    return doc.object();
}

using Reader = std::function<QJsonObject(const QJsonObject&)>;

template <typename T> Reader readerOf()
{
    return [](const QJsonObject& o) { return T::fromJson(o).toJson(); };
}

Reader readerFor(const QString& record)
{
    if (record == QLatin1String("block"))
        return readerOf<TranscriptBlock>();
    if (record == QLatin1String("word"))
        return readerOf<WordTimestamp>();
    if (record == QLatin1String("marker"))
        return readerOf<Marker>();
    if (record == QLatin1String("group"))
        return readerOf<BlockGroup>();
    if (record == QLatin1String("topic"))
        return readerOf<PlannedTopic>();
    return readerOf<BGMClip>();
}

bool isUpperUuid(const QJsonValue& v)
{
    const QString s = v.toString();
    return s.size() == 36 && s == s.toUpper() && json::parseUuid(s).has_value();
}

} // namespace

// Reading, defaults and writing of the records that lay a show out in time.
class TestTimelineRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row reads `input` and writes it again; `written` is the expected
    // written form ("id" left out when a new one is expected), or empty when
    // reading must fail naming `failingKey`.
    void readAndWrite_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("failingKey");

        // Ids are stored lower case here to show that reading accepts them.
        const QByteArray id = "'" + kId.toLower().toUtf8() + "'";
        const QByteArray upperId = "'" + kId.toUtf8() + "'";
        auto row = [](const char* name, const char* record, const QByteArray& in,
                       const QByteArray& out, const char* key = "") {
            QTest::newRow(name) << QString::fromLatin1(record) << in << out
                                << QString::fromLatin1(key);
        };
        const QByteArray plainBlock = "'text':'','words':[],'isDeleted':false,'kind':'speech'}";

        // Blocks: tolerant except for the times, which are clamped.
        row("block minimal", "block", "{'start':1,'end':2}", "{'start':1,'end':2," + plainBlock);
        row("block nulls count as absent", "block",
            "{'id':null,'start':1,'end':2,'text':null,'words':null,'isDeleted':null,"
            "'speaker':null,'kind':null,'sourceFileName':null,'channelGains':null,"
            "'focusRegionID':null}",
            "{'start':1,'end':2," + plainBlock);
        row("block every field, unknown key dropped", "block",
            "{'id':" + id
                + ",'start':1.5,'end':3,'text':'はい',"
                  "'words':[{'text':'はい','start':1.5,'end':2}],'isDeleted':true,'speaker':'Mic "
                  "1',"
                  "'kind':'sound','sourceFileName':'se.m4a','channelGains':[1,0.5],"
                  "'focusRegionID':"
                + id + ",'extra':1}",
            "{'id':" + upperId
                + ",'start':1.5,'end':3,'text':'はい',"
                  "'words':[{'text':'はい','start':1.5,'end':2}],'isDeleted':true,'speaker':'Mic "
                  "1',"
                  "'kind':'sound','sourceFileName':'se.m4a','channelGains':[1,0.5],"
                  "'focusRegionID':"
                + upperId + "}");
        row("block end before start", "block", "{'start':5,'end':3}",
            "{'start':5,'end':5," + plainBlock);
        row("block start past one day", "block", "{'start':90000,'end':95000}",
            "{'start':86400,'end':86400," + plainBlock);
        row("block negative start", "block", "{'start':-2,'end':1}",
            "{'start':0,'end':1," + plainBlock);
        row("block end past one day", "block", "{'start':10,'end':1e9}",
            "{'start':10,'end':86400," + plainBlock);
        row("block without start", "block", "{'end':2}", "", "start");
        row("block null end", "block", "{'start':1,'end':null}", "", "end");
        row("block start as string", "block", "{'start':'1','end':2}", "", "start");
        row("block kind with capital", "block", "{'start':1,'end':2,'kind':'Speech'}", "", "kind");
        row("block unknown kind", "block", "{'start':1,'end':2,'kind':'music'}", "", "kind");
        row("block id in braces", "block", "{'id':'{" + kId.toUtf8() + "}','start':1,'end':2}", "",
            "id");
        row("block id not a uuid", "block", "{'id':'abc','start':1,'end':2}", "", "id");
        row("block gains hold a string", "block", "{'start':1,'end':2,'channelGains':[1,'x']}", "",
            "channelGains");
        row("block words not an array", "block", "{'start':1,'end':2,'words':{}}", "", "words");
        row("block word without end", "block",
            "{'start':1,'end':2,'words':[{'text':'a','start':1}]}", "", "end");
        row("block isDeleted as number", "block", "{'start':1,'end':2,'isDeleted':1}", "",
            "isDeleted");
        row("block speaker as number", "block", "{'start':1,'end':2,'speaker':3}", "", "speaker");

        // Words: strict.
        row("word", "word", "{'text':'a','start':1,'end':2}", "{'text':'a','start':1,'end':2}");
        row("word null text", "word", "{'text':null,'start':1,'end':2}", "", "text");

        // Markers: strict, the id too.
        row("marker", "marker", "{'id':" + id + ",'time':3,'label':'Clap 1','kind':'clap'}",
            "{'id':" + upperId + ",'time':3,'label':'Clap 1','kind':'clap'}");
        row("marker without id", "marker", "{'time':3,'label':'x','kind':'cue'}", "", "id");
        row("marker kind with capital", "marker",
            "{'id':" + id + ",'time':3,'label':'x','kind':'Cue'}", "", "kind");
        row("marker without label", "marker", "{'id':" + id + ",'time':3,'kind':'cut'}", "",
            "label");

        // Groups: strict.
        row("group", "group", "{'id':" + id + ",'title':'導入','blockIDs':[" + id + "]}",
            "{'id':" + upperId + ",'title':'導入','blockIDs':[" + upperId + "]}");
        row("group without id", "group", "{'title':'a','blockIDs':[]}", "", "id");
        row("group bad block id", "group", "{'id':" + id + ",'title':'a','blockIDs':['x']}", "",
            "blockIDs");
        row("group null block ids", "group", "{'id':" + id + ",'title':'a','blockIDs':null}", "",
            "blockIDs");

        // Planned topics: only the title is required.
        row("topic title only", "topic", "{'title':'近況'}",
            "{'title':'近況','note':'','isDone':false,'isSuggested':false,'keyPhrases':[]}");
        row("topic without title", "topic", "{'note':'x'}", "", "title");
        row("topic phrase is a number", "topic", "{'title':'a','keyPhrases':[1]}", "",
            "keyPhrases");
        row("topic isDone as string", "topic", "{'title':'a','isDone':'true'}", "", "isDone");

        // Music clips: every key but duckAmount is required.
        const QByteArray clip = "'id':" + id
            + ",'name':'bgm','fileName':'bgm.m4a',"
              "'startTime':0,'duration':30,'sourceDuration':20,'gain':0.5,"
              "'fadeIn':1,'fadeOut':2,'isMuted':false";
        const QByteArray clipWritten = "{'id':" + upperId
            + ",'name':'bgm','fileName':'bgm.m4a',"
              "'startTime':0,'duration':30,'sourceDuration':20,"
              "'gain':0.5,'fadeIn':1,'fadeOut':2,'isMuted':false,"
              "'loops':true,'duckAmount':0}";
        row("clip without duckAmount", "clip", "{" + clip + ",'loops':true}", clipWritten);
        row("clip null duckAmount", "clip", "{" + clip + ",'loops':true,'duckAmount':null}",
            clipWritten);
        row("clip without loops", "clip", "{" + clip + "}", "", "loops");
        row("clip duckAmount as string", "clip", "{" + clip + ",'loops':true,'duckAmount':'0.3'}",
            "", "duckAmount");
    }

    void readAndWrite()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, written);
        QFETCH(QString, failingKey);
        const Reader read = readerFor(record);

        if (written.isEmpty()) {
            try {
                read(parse(input));
                QFAIL("reading should fail");
            } catch (const DecodingError& e) {
                QCOMPARE(e.key(), failingKey);
            }
            return;
        }
        QJsonObject out = read(parse(input));
        const QJsonObject expected = parse(written);
        if (!expected.contains(QStringLiteral("id")) && out.contains(QStringLiteral("id"))) {
            QVERIFY(isUpperUuid(out.value(QStringLiteral("id"))));
            out.remove(QStringLiteral("id"));
        }
        QCOMPARE(out, expected);
    }

    void absentIdsAreNewOnEveryReading()
    {
        const QJsonObject block = parse("{'start':0,'end':1}");
        QVERIFY(TranscriptBlock::fromJson(block).id != TranscriptBlock::fromJson(block).id);
        const QJsonObject topic = parse("{'title':'a'}");
        QVERIFY(PlannedTopic::fromJson(topic).id != PlannedTopic::fromJson(topic).id);
    }

    void recordsRoundTripToEqualValues()
    {
        TranscriptBlock b;
        b.start = 0.25;
        b.end = 1.75;
        b.words = { WordTimestamp { QStringLiteral("a"), 0.25, 0.5 } };
        b.channelGains = QList<double> { 1, 0.25 };
        b.focusRegionID = kId;
        QCOMPARE(TranscriptBlock::fromJson(b.toJson()), b);

        Marker m;
        m.kind = MarkerKind::Topic;
        m.label = QStringLiteral("話題");
        QCOMPARE(Marker::fromJson(m.toJson()), m);

        BlockGroup g;
        g.blockIDs = { b.id };
        QCOMPARE(BlockGroup::fromJson(g.toJson()), g);

        PlannedTopic t;
        t.title = QStringLiteral("a");
        t.keyPhrases = { QStringLiteral("b") };
        QCOMPARE(PlannedTopic::fromJson(t.toJson()), t);

        BGMClip c;
        c.duckAmount = 0.4;
        QCOMPARE(BGMClip::fromJson(c.toJson()), c);
    }

    void absentGainsDifferFromAllOnes()
    {
        TranscriptBlock a;
        TranscriptBlock b = a;
        b.channelGains = QList<double> { 1, 1 };
        QVERIFY(!(a == b));
    }

    void writingRefusesNonFiniteNumbers()
    {
        TranscriptBlock b;
        b.end = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(EncodingError, b.toJson());
        TranscriptBlock g;
        g.channelGains = QList<double> { std::numeric_limits<double>::quiet_NaN() };
        QVERIFY_THROWS_EXCEPTION(EncodingError, g.toJson());
        BGMClip c;
        c.gain = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(EncodingError, c.toJson());
    }

    void enumerationsKeepTheirOrder()
    {
        QCOMPARE(enumCases<MarkerKind>(),
            (QList<MarkerKind> { MarkerKind::Clap, MarkerKind::Manual, MarkerKind::Cue,
                MarkerKind::Topic, MarkerKind::Cut }));
        QCOMPARE(enumFromText<MarkerKind>(QStringLiteral("Manual")), std::nullopt);
        QCOMPARE(enumText(BlockKind::Silence), QStringLiteral("silence"));
    }
};

QUILTRA_TEST_MAIN(TestTimelineRecords)
#include "tst_TimelineRecords.moc"
