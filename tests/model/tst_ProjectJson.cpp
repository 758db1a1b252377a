#include "model/ProjectJson.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <variant>

Q_DECLARE_METATYPE(PodProject)

namespace
{

const QString kBlockId = QStringLiteral("5D3C0B2A-1F4E-4A6B-9C8D-7E6F5A4B3C2D");

QByteArray printedByQt(const PodProject& p)
{
    return QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
}

TranscriptBlock block(const QString& text, double start = 1, double end = 2)
{
    TranscriptBlock b;
    b.text = text;
    b.start = start;
    b.end = end;
    return b;
}

PodProject withBlocks(const TranscriptBlockList& blocks)
{
    PodProject p;
    p.blocks = blocks;
    return p;
}

// One word per number, so the numbers are printed unclamped.
PodProject withWordTimes(const QList<double>& times)
{
    TranscriptBlock b = block(QStringLiteral("w"));
    for (double t : times)
        b.words.append({ QStringLiteral("x"), t, -t });
    return withBlocks({ b });
}

double fromBits(quint64 bits)
{
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Finite doubles of every magnitude and digit count, the same on every run.
QList<double> numberSweep()
{
    std::mt19937_64 random(20261216);
    QList<double> out;
    while (out.size() < 20000) {
        const double anyBits = fromBits(random());
        if (std::isfinite(anyBits))
            out.append(anyBits);
        const int scale = static_cast<int>(random() % 60) - 30;
        out.append(std::round(static_cast<double>(random() % 100000000)) * std::pow(10.0, scale));
        out.append(static_cast<double>(static_cast<qint64>(random() >> (random() % 63))));
    }
    return out;
}

PodProject everyRecordFilled()
{
    PodProject p;
    p.name = QStringLiteral("第12回 \"特番\"");
    p.sampleRate = 44100;
    Track t;
    t.name = QStringLiteral("take");
    t.fileName = QStringLiteral("take.wav");
    t.channelCount = 2;
    p.tracks = { t };
    p.ensureMixerStrips(2);
    TranscriptBlock b = block(QStringLiteral("こんにちは"), 1.25, 2.5);
    b.id = kBlockId;
    b.words = { { QStringLiteral("こん"), 1.25, 1.8 }, { QStringLiteral("にちは"), 1.8, 2.5 } };
    b.isDeleted = true;
    b.speaker = QStringLiteral("L");
    b.kind = BlockKind::Sound;
    b.sourceFileName = QStringLiteral("clap.wav");
    b.channelGains = QList<double> { 0.5, 1, -0.25 };
    b.focusRegionID = QStringLiteral("0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B");
    p.blocks = { b, block(QStringLiteral("次")) };
    p.markers.append(
        Marker { .time = 3, .label = QStringLiteral("Clap 1"), .kind = MarkerKind::Clap });
    p.groups.append(BlockGroup { .title = QStringLiteral("導入"), .blockIDs = { b.id } });
    p.showTheme = QStringLiteral("ゲスト紹介");
    p.plannedTopics.append(PlannedTopic { .title = QStringLiteral("近況") });
    p.addBGMClip(BGMClip { .name = QStringLiteral("bgm"), .fileName = QStringLiteral("bgm.m4a") });
    p.videoTracks.append(
        VideoTrack { .name = QStringLiteral("cam"), .width = 1920, .height = 1080 });
    p.videoExport.aspect = VideoExportOptions::Aspect::Portrait;
    p.normalizeLoudness = true;
    return p;
}

// What reading a text gives: a project, or the key and reason of its error.
using Outcome = std::variant<PodProject, std::pair<QString, QString>>;

Outcome outcomeOf(const std::function<PodProject()>& read)
{
    try {
        return read();
    } catch (const DecodingError& e) {
        return std::make_pair(e.key(), e.reason());
    }
}

Outcome readByQt(const QByteArray& text)
{
    return outcomeOf([&] {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            throw DecodingError(QString(), error.errorString());
        if (!doc.isObject())
            throw DecodingError(QString(), QStringLiteral("not an object"));
        return PodProject::fromJson(doc.object());
    });
}

// Blocks stored without an id get a fresh one on either path; those ids are
// checked for form and then left out of the comparison.
void setAsideFreshIds(Outcome& a, Outcome& b, const QByteArray& text)
{
    if (!std::holds_alternative<PodProject>(a) || !std::holds_alternative<PodProject>(b))
        return;
    auto& blocksA = std::get<PodProject>(a).blocks;
    auto& blocksB = std::get<PodProject>(b).blocks;
    if (blocksA.size() != blocksB.size())
        return;
    for (qsizetype i = 0; i < blocksA.size(); ++i) {
        const QString id = blocksB.at(i).id;
        if (text.contains(id.toUtf8()) || text.toUpper().contains(id.toUtf8()))
            continue;
        QCOMPARE(json::parseUuid(blocksA.at(i).id), std::optional<QString>(blocksA.at(i).id));
        blocksA[i].id.clear();
        blocksB[i].id.clear();
    }
}

QString describe(const Outcome& o)
{
    if (const auto* failure = std::get_if<std::pair<QString, QString>>(&o))
        return QStringLiteral("error at '%1': %2").arg(failure->first, failure->second);
    return QString::fromUtf8(printedByQt(std::get<PodProject>(o)));
}

// A text with one block around the given members, in single quotes for readability.
QByteArray blockText(const QByteArray& members)
{
    QByteArray text = "{'blocks':[{'id':'" + kBlockId.toUtf8() + "','start':1,'end':2"
        + (members.isEmpty() ? QByteArray() : "," + members) + "}]}";
    return text.replace('\'', '"');
}

QByteArray wordText(const QByteArray& word)
{
    return blockText("'words':[" + word + "]");
}

} // namespace

// The text of "project.json": the direct writer and reader against QJsonDocument.
class TestProjectJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesWhatQtPrints_data()
    {
        QTest::addColumn<PodProject>("project");
        const double largest = std::numeric_limits<double>::max();

        QTest::newRow("new project") << PodProject();
        QTest::newRow("every record filled") << everyRecordFilled();
        QTest::newRow("non-ASCII")
            << withBlocks({ block(QStringLiteral("日本語 é ñ 😀 \u00a0～")) });
        QTest::newRow("control characters")
            << withBlocks({ block(QString::fromUtf8("a\x01\x1f\x7f\b\f\n\r\t\0z", 11)) });
        QTest::newRow("quotes, backslashes, </")
            << withBlocks({ block(QStringLiteral("\"q\" \\p\\ </script> '/'")) });
        QString surrogates = QStringLiteral("a");
        surrogates += QChar(0xd800);
        surrogates += QStringLiteral("b");
        surrogates += QChar(0xdc00);
        surrogates += QChar(0xdc01);
        surrogates += QChar(0xd83d);
        QTest::newRow("surrogates without their pair") << withBlocks({ block(surrogates) });
        QTest::newRow("empty texts") << withBlocks({ block(QString()) });
        QTest::newRow("huge, tiny and negative numbers")
            << withWordTimes({ largest, -largest, 5e-324, 2.2250738585072014e-308, 1e-7, 1.5e-5,
                   0.0001, 0.001, -0.5, 0.1 + 0.2, 1e21, 1.23e22, 123456.789, -0.0, 1e15, 1e100 });
        QTest::newRow("integers beyond 2^53")
            << withWordTimes({ 9007199254740992.0, 9007199254740994.0, 9.1e15, 1e16,
                   18014398509481984.0, 9223372036854775808.0, 1e20, -9007199254740994.0 });
        QTest::newRow("every kind of double") << withWordTimes(numberSweep());
        TranscriptBlock empties = block(QStringLiteral("x"));
        empties.channelGains = QList<double>();
        PodProject emptyLists = withBlocks({ empties });
        emptyLists.mixerStrips = QList<ChannelStrip>();
        QTest::newRow("empty lists") << emptyLists;
        QTest::newRow("times outside a day") << withBlocks({ block(QStringLiteral("t"), -3, 1e9) });
    }

    void writesWhatQtPrints()
    {
        QFETCH(PodProject, project);
        const QByteArray text = projectjson::encode(project);
        QCOMPARE(text, printedByQt(project));
        // Read back directly, it gives what Qt gives.
        QCOMPARE(projectjson::decode(text),
            PodProject::fromJson(QJsonDocument::fromJson(text).object()));
    }

    void refusesNonFiniteNumbersLikeTheRecords_data()
    {
        QTest::addColumn<PodProject>("project");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        QTest::newRow("block end") << withBlocks({ block(QStringLiteral("a"), 0, nan) });
        QTest::newRow("word start") << withWordTimes({ 1, inf });
        TranscriptBlock gains = block(QStringLiteral("g"));
        gains.channelGains = QList<double> { 1, -inf };
        QTest::newRow("channel gain") << withBlocks({ gains });
        PodProject both = withWordTimes({ nan });
        both.masterGain = inf;
        QTest::newRow("block and master gain") << both;
        PodProject rate = withBlocks({ block(QStringLiteral("a"), 0, nan) });
        rate.sampleRate = nan;
        QTest::newRow("sample rate and block") << rate;
    }

    void refusesNonFiniteNumbersLikeTheRecords()
    {
        QFETCH(PodProject, project);
        QString expected;
        try {
            project.toJson();
            QFAIL("toJson wrote a non-finite number");
        } catch (const EncodingError& e) {
            expected = e.key();
        }
        try {
            projectjson::encode(project);
            QFAIL("encoded a non-finite number");
        } catch (const EncodingError& e) {
            QCOMPARE(e.key(), expected);
        }
    }

    void readsWhatQtReads_data()
    {
        QTest::addColumn<QByteArray>("text");
        const auto row
            = [](const char* name, const QByteArray& text) { QTest::newRow(name) << text; };

        row("plain block", blockText("'text':'hello','isDeleted':true,'kind':'silence'"));
        row("every block key", printedByQt(everyRecordFilled()));
        row("no id", R"({"blocks":[{"start":1,"end":2},{"start":3,"end":4,"id":null}]})");
        row("lower-case ids",
            R"({"blocks":[{"id":"5d3c0b2a-1f4e-4a6b-9c8d-7e6f5a4b3c2d",)"
            R"("focusRegionID":"0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b",)"
            R"("start":1,"end":2}]})");
        row("braced id",
            R"({"blocks":[{"id":"{5D3C0B2A-1F4E-4A6B-9C8D-7E6F5A4B3C2D}",)"
            R"("start":1,"end":2}]})");
        row("focus region not a UUID", blockText("'focusRegionID':'x'"));
        row("escapes", blockText(R"('text':'a\"b\\c\/d\b\f\n\r\t\u00e9\u00E9\u0041')"));
        row("escaped surrogate pair", blockText(R"('text':'\ud83d\ude00')"));
        row("escaped lone surrogate", blockText(R"('text':'\ud800x\udc00')"));
        row("escaped NUL", blockText(R"('text':'a\u0000b')"));
        row("short \\u escape", blockText(R"('text':'\u12')"));
        row("unknown escape", blockText(R"('text':'\a')"));
        row("raw UTF-8", blockText("'text':'日本語 😀','speaker':'話者'"));
        row("noncharacter", blockText("'text':'\xef\xbf\xbf'"));
        row("raw control character", blockText("'text':'a\x01\tb'"));
        row("overlong UTF-8", blockText("'text':'\xc0\xaf'"));
        row("stray continuation byte", blockText("'text':'\x80'"));
        row("truncated UTF-8", blockText("'text':'\xe6\x97'"));
        row("UTF-8 surrogate", blockText("'text':'\xed\xa0\x80'"));
        row("past U+10FFFF", blockText("'text':'\xf4\x90\x80\x80'"));
        row("invalid UTF-8 in an unknown key", blockText("'\xff':1"));
        row("nulls are defaults",
            blockText("'text':null,'words':null,'isDeleted':null,"
                      "'speaker':null,'kind':null,'sourceFileName':null,"
                      "'channelGains':null,'focusRegionID':null"));
        row("start is null", R"({"blocks":[{"start":null,"end":2}]})");
        row("start and end missing", R"({"blocks":[{"text":"x"}]})");
        row("end missing", R"({"blocks":[{"start":1}]})");
        row("start as string", R"({"blocks":[{"start":"1","end":2}]})");
        row("text as number", blockText("'text':1"));
        row("deleted as number", blockText("'isDeleted':0"));
        row("unknown kind", blockText("'kind':'music'"));
        row("kind as number", blockText("'kind':1"));
        row("times clamped", R"({"blocks":[{"start":-5,"end":1e6},{"start":10,"end":5}]})");
        row("gains", blockText("'channelGains':[0.5,-1,0]"));
        row("gain null", blockText("'channelGains':[1,null]"));
        row("gains as object", blockText("'channelGains':{}"));
        row("word", wordText("{'text':'a','start':1,'end':1.5}"));
        row("word without text", wordText("{'start':1,'end':1.5}"));
        row("word text null", wordText("{'text':null,'start':1,'end':1.5}"));
        row("word not an object", wordText("1"));
        row("word with unknown keys",
            wordText("{'conf':0.9,'text':'a','x':[{}],'start':1,'end':2}"));
        row("words as object", blockText("'words':{}"));
        row("unknown nested values",
            blockText("'extra':{'a':[1,{'b':null,'c':[true,false]}],"
                      "'s':'\\\"}]'}"));
        row("repeated block key", blockText("'text':'a','text':'b'"));
        row("repeated start", R"({"blocks":[{"start":1,"end":5,"start":3}]})");
        row("repeated words", blockText("'words':[{'text':'a','start':1,'end':2}],'words':[]"));
        row("repeated word key", wordText("{'text':'a','start':1,'end':2,'start':0}"));
        row("repeated blocks", R"({"blocks":[{"start":1,"end":2}],"blocks":[]})");
        row("repeated name", R"({"name":"a","blocks":[],"name":"b"})");
        row("escaped top-level key", R"({"\u0062locks":[{"start":1,"end":2}]})");
        row("numbers",
            wordText("{'text':'n','start':-0,'end':1E2},{'text':'n','start':1.0,"
                     "'end':1e-7},{'text':'n','start':5e-324,'end':0.1e1},"
                     "{'text':'n','start':1.7976931348623157e308,'end':-0.0},"
                     "{'text':'n','start':12345678901234567890,'end':9007199254740993}"));
        // Just above halfway between 1 and the next double, by a digit 850 places in.
        row("long number",
            wordText("{'text':'n','start':1.00000000000000011102230246251565404"
                     "236316680908203125"
                + QByteArray(800, '0') + "1,'end':1}"));
        row("number too large", wordText("{'text':'n','start':1e400,'end':1}"));
        row("number too small", wordText("{'text':'n','start':1e-400,'end':1}"));
        row("number with bare point", wordText("{'text':'n','start':1.,'end':1}"));
        row("leading zero", wordText("{'text':'n','start':01,'end':1}"));
        row("leading point", wordText("{'text':'n','start':.5,'end':1}"));
        row("plus sign", wordText("{'text':'n','start':+1,'end':1}"));
        row("lone minus", wordText("{'text':'n','start':-,'end':1}"));
        row("whitespace everywhere",
            " \r\n{ \"blocks\" :\t[ { \"start\" : 1 ,\n\"end\" : 2 } ] "
            ", \"name\" : \"n\" }\n ");
        row("form feed as space", "{\"blocks\":[\f]}");
        row("byte order mark", "\xef\xbb\xbf{\"blocks\":[{\"start\":1,\"end\":2}]}");
        row("trailing text", blockText("") + "x");
        row("trailing comma in object", R"({"blocks":[{"start":1,"end":2,}]})");
        row("trailing comma in array", R"({"blocks":[{"start":1,"end":2},]})");
        row("missing comma", R"({"blocks":[{"start":1 "end":2}]})");
        row("missing colon", R"({"blocks":[{"start" 1,"end":2}]})");
        row("truncated", R"({"blocks":[{"start":1,"end":2})");
        row("literal misspelt", blockText("'isDeleted':tru"));
        row("blocks null", R"({"blocks":null})");
        row("blocks as object", R"({"blocks":{}})");
        row("block not an object", R"({"blocks":[1]})");
        row("not an object", "[]");
        row("empty text", "");
        QByteArray deep = "{'blocks':[{'start':1,'end':2,'x':" + QByteArray(200, '[')
            + QByteArray(200, ']') + "}]}";
        row("deep unknown value", deep.replace('\'', '"'));
        QByteArray tooDeep = "{'blocks':[{'start':1,'end':2,'x':" + QByteArray(1100, '[')
            + QByteArray(1100, ']') + "}]}";
        row("unknown value nested too deep", tooDeep.replace('\'', '"'));
        row("other members beside blocks",
            R"({"name":"第1回","tracks":[{"id":"0B6A9F2E-3C1D-4E5F-8A7B-9C0D1E2F3A4B",)"
            R"("name":"t","fileName":"t.wav","kind":"mic","isMuted":false,"gain":1,)"
            R"("channels":[{"index":0,"name":"L","pan":-1}]}],"blocks":[{"start":1,"end":2}],)"
            R"("masterGain":0.5,"unknown":{"deep":[1,2]}})");
        row("bad track beside good blocks",
            R"({"blocks":[{"start":1,"end":2}],"tracks":[{"name":"x"}]})");
        row("bad block beside a bad track",
            R"({"tracks":[{"name":"x"}],"blocks":[{"start":"1","end":2}]})");
        row("bad member after blocks", R"({"blocks":[{"start":1,"end":2}],"name":1})");
    }

    void readsWhatQtReads()
    {
        QFETCH(QByteArray, text);
        Outcome expected = readByQt(text);
        Outcome actual = outcomeOf([&] { return projectjson::decode(text); });
        setAsideFreshIds(expected, actual, text);
        if (actual != expected)
            QFAIL(qPrintable(
                QStringLiteral("read %1\nQt reads %2").arg(describe(actual), describe(expected))));
    }

    // Packages written before keep opening to the same project, and saving them
    // again writes the same bytes.
    void packageWrittenBeforeOpensAndSavesUnchanged()
    {
        const PodProject project = everyRecordFilled();
        const QByteArray stored = printedByQt(project);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.quiltra"));
        QDir().mkpath(path);
        QFile file(path + QStringLiteral("/project.json"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
        file.close();

        auto doc = QuiltraDocument::open(path);
        QCOMPARE(doc->project(), PodProject::fromJson(QJsonDocument::fromJson(stored).object()));
        doc->save(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }
};

QUILTRA_TEST_MAIN(TestProjectJson)
#include "tst_ProjectJson.moc"
