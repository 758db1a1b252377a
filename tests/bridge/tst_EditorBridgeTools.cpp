/*
 * Calls the bridge's methods through EditorBridgeTools::handle(), without a socket, and checks the
 * answer, the project and the undo stack. call() writes a request as JSON text, has BridgeRequest
 * parse it and reads the answer back from its own text form, so parsing and writing are tested
 * along the way. init() loads sampleProject() into a new document and registers it with a new undo
 * stack. The sample is built from fixed values, so a fresh copy can be compared with the document
 * to show that an undo brought everything back. Requests carry the token "t" and are answered, so
 * tokens are not checked at this level.
 */
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeTools.h"
#include "model/Json.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUndoStack>

#include <algorithm>
#include <memory>

namespace
{

// The failure messages are compared in full, so a change to their wording has to be made here as
// well.
const QString kNoProject = QStringLiteral(
    "Orvanta Studio で編集中のプロジェクトがありません(編集モードでアプリを開いてください)");
const QString kSplitOutside
    = QStringLiteral("分割位置がブロック範囲の内側(端から0.1秒以上)にありません");
// A well-formed id that the sample does not contain. It is in lower case with letters in it, so
// the error messages, which quote it in upper case, show that it was converted.
const QString kUnknownId = QStringLiteral("0b6a9f2e-3c1d-4e5f-8a7b-9c0d1e2f3a4b");

// No speaker and an empty speaker are different values here, and the transcript shows them
// differently. Fields that are not parameters keep their defaults.
TranscriptBlock block(const QString& id, double start, double end, const QString& text,
    std::optional<QString> speaker = std::nullopt, bool deleted = false)
{
    TranscriptBlock b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.text = text;
    b.speaker = speaker;
    b.isDeleted = deleted;
    return b;
}

Marker marker(const QString& id, double time, const QString& label, MarkerKind kind)
{
    return Marker { .id = id, .time = time, .label = label, .kind = kind };
}

// The ids are well-formed UUIDs because the tools reject other text before they look for a block.
const QString kB1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kB2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kB3 = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString kB4 = QStringLiteral("44444444-4444-4444-8444-444444444444");
const QString kB5 = QStringLiteral("55555555-5555-4555-8555-555555555555");
// The marker ids contain letters, so their lower-case form is a different string.
// removeAndListMarkers() relies on that.
const QString kM1 = QStringLiteral("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
const QString kM2 = QStringLiteral("BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");

// The tests refer to these blocks by index. They cover, in order: a block with its optional fields
// set, one starting at a fraction of a second, a deleted one, one with nothing but spaces past the
// hour, and one with no text.
PodProject sampleProject()
{
    PodProject p;
    p.name = QStringLiteral("第1回");
    TranscriptBlock first = block(kB1, 0, 5, QStringLiteral("こんにちは"), QStringLiteral("A"));
    // The words, file name, gains and region are there for the split test: the words must go from
    // both halves, while the other fields must be carried over to the new block.
    first.words = { WordTimestamp { .text = QStringLiteral("こんにちは"), .start = 0, .end = 1 } };
    first.sourceFileName = QStringLiteral("guest.wav");
    first.channelGains = QList<double> { 0.5, 1.0 };
    first.focusRegionID = QStringLiteral("CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC");
    p.blocks = {
        first,
        block(kB2, 75.9, 80, QStringLiteral("X"), QStringLiteral("A")),
        block(kB3, 90, 95, QStringLiteral("消えた"), QStringLiteral("B"), true),
        block(kB4, 3725, 3730, QStringLiteral("   ")),
        block(kB5, 4000, 4001, QString()),
    };
    p.blocks[3].kind = BlockKind::Sound;
    // The group names the block that gets split, which lets the split test show that the new half
    // is not added to it.
    p.groups = { BlockGroup { .id = QStringLiteral("DDDDDDDD-DDDD-4DDD-8DDD-DDDDDDDDDDDD"),
        .title = QStringLiteral("冒頭"),
        .blockIDs = { kB1 } } };
    // Ten seconds apart, so a marker added at 15 has to land between them and one added at 10 has
    // to be placed against an equal time.
    p.markers = { marker(kM1, 10, QStringLiteral("拍手"), MarkerKind::Clap),
        marker(kM2, 20, QStringLiteral("話題"), MarkerKind::Topic) };
    return p;
}

} // namespace

// The bridge's methods against a real document: answers, messages and undo.
class TestEditorBridgeTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<QuiltraDocument> m_document;
    std::unique_ptr<QUndoStack> m_undo;
    // One registry serves the whole class, so a test that registers null would affect the next one
    // if init() did not register both pointers again.
    EditorBridgeRegistry m_registry;

    // Runs one request through the dispatcher and reads the answer line back.
    QJsonObject call(const QString& method, const QByteArray& paramsJson = QByteArray())
    {
        // The method is quoted and escaped by writing it as a one-element array and cutting off
        // the brackets: ["get_project"] becomes "get_project" with its quotes.
        QByteArray line = "{\"id\":\"req-1\",\"method\":"
            + QJsonDocument(QJsonArray { method }).toJson(QJsonDocument::Compact).mid(1).chopped(1)
            + ",\"token\":\"t\"";
        // Added as raw text, so a test can send values of the wrong type just as a client could.
        if (!paramsJson.isEmpty())
            line += ",\"params\":" + paramsJson;
        line += "}";
        const auto request = BridgeRequest::fromLine(line);
        // QVERIFY cannot be used in a function that returns a value, so a mistake in the test's
        // own JSON ends the program here.
        if (!request)
            qFatal("test request does not parse");
        const QByteArray answer = EditorBridgeTools::handle(*request, m_registry).toLine();
        return QJsonDocument::fromJson(answer).object();
    }

    static QString errorOf(const QJsonObject& answer)
    {
        return answer.value(QStringLiteral("error"))
            .toObject()
            .value(QStringLiteral("message"))
            .toString();
    }

    // Refers to the live project, so it shows later edits. A test that needs the state from before
    // an edit has to copy it, and it must not be called once m_document is reset.
    const PodProject& project() const { return m_document->project(); }

private Q_SLOTS:
    // The project is loaded with no undo stack given, so m_undo starts at 0 steps and the tests
    // can count from there.
    void init()
    {
        m_document = std::make_unique<QuiltraDocument>();
        m_document->replaceProject(sampleProject(), nullptr);
        m_undo = std::make_unique<QUndoStack>();
        m_registry.setCurrentDocument(m_document.get());
        m_registry.setCurrentUndoStack(m_undo.get());
    }

    void getProjectListsEveryBlockAndMarker()
    {
        const QJsonObject answer = call(QStringLiteral("get_project"));
        QCOMPARE(answer.value(QStringLiteral("id")).toString(), QStringLiteral("req-1"));
        QVERIFY(!answer.contains(QStringLiteral("error")));
        const QJsonObject result = answer.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("name")).toString(), QStringLiteral("第1回"));
        const QJsonArray blocks = result.value(QStringLiteral("blocks")).toArray();
        // Deleted and empty blocks are listed too, unlike in the transcript.
        QCOMPARE(blocks.size(), 5);
        const QJsonObject second = blocks.at(1).toObject();
        QCOMPARE(second.value(QStringLiteral("id")).toString(), kB2);
        QCOMPARE(second.value(QStringLiteral("start")).toDouble(), 75.9);
        QCOMPARE(second.value(QStringLiteral("end")).toDouble(), 80.0);
        QCOMPARE(second.value(QStringLiteral("speaker")).toString(), QStringLiteral("A"));
        QCOMPARE(second.value(QStringLiteral("kind")).toString(), QStringLiteral("speech"));
        QCOMPARE(blocks.at(2).toObject().value(QStringLiteral("isDeleted")), QJsonValue(true));
        const QJsonObject fourth = blocks.at(3).toObject();
        // Without a speaker the key is left out, not sent as null.
        QVERIFY(!fourth.contains(QStringLiteral("speaker")));
        QCOMPARE(fourth.value(QStringLiteral("kind")).toString(), QStringLiteral("sound"));
        // The number of keys is fixed here, so adding a field to the answer or dropping one fails
        // the test.
        QCOMPARE(fourth.keys().size(), 6);

        const QJsonArray markers = result.value(QStringLiteral("markers")).toArray();
        QCOMPARE(markers.size(), 2);
        // Compared as a whole object, so an unexpected extra key would fail as well.
        QCOMPARE(markers.at(0).toObject(),
            (QJsonObject { { QStringLiteral("id"), kM1 }, { QStringLiteral("time"), 10 },
                { QStringLiteral("label"), QStringLiteral("拍手") },
                { QStringLiteral("kind"), QStringLiteral("clap") } }));
        // Reading records no undo step.
        QCOMPARE(m_undo->count(), 0);
    }

    // 75.9 seconds give 1:15, and 3725 give 62:05 because 62 * 60 is 3720. The deleted third block
    // and the empty fifth are missing, but the three spaces of the fourth count as text and follow
    // the space after the bracket. Lines are joined by a line feed, with none at the end.
    void getTranscriptSkipsDeletedAndEmptyBlocks()
    {
        const QJsonObject answer = call(QStringLiteral("get_transcript"));
        QCOMPARE(answer.value(QStringLiteral("result")).toString(),
            QStringLiteral("[0:00] A: こんにちは\n[1:15] A: X\n[62:05]    "));
    }

    void getTranscriptOfNothingIsEmpty()
    {
        m_document->updateProject(nullptr, [](PodProject& p) {
            for (qsizetype i = 0; i < p.blocks.size(); ++i) {
                // Marks just the blocks that have text. The fifth stays undeleted but empty, so
                // both reasons for leaving a block out are needed to get an empty transcript.
                if (!p.blocks.at(i).text.isEmpty())
                    p.blocks[i].isDeleted = true;
            }
        });
        const QJsonObject answer = call(QStringLiteral("get_transcript"));
        QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(QString()));
    }

    void transcriptLine_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QVariant>("speaker"); // invalid: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("minutes and seconds")
            << 75.9 << QVariant(QStringLiteral("A")) << QStringLiteral("[1:15] A: t");
        // Minutes run on past 59 and are not turned into hours.
        QTest::newRow("past an hour, no speaker")
            << 3725.0 << QVariant() << QStringLiteral("[62:05] t");
        // Fractions of a second are cut off; rounding 59.999 would give 1:00.
        QTest::newRow("just under a minute") << 59.999 << QVariant() << QStringLiteral("[0:59] t");
        // An empty speaker still counts as one, so the colon and the space are written.
        QTest::newRow("empty speaker kept")
            << 5.0 << QVariant(QString()) << QStringLiteral("[0:05] : t");
    }
    void transcriptLine()
    {
        QFETCH(double, start);
        QFETCH(QVariant, speaker);
        QFETCH(QString, expected);
        TranscriptBlock b = block(kB1, start, start + 1, QStringLiteral("t"));
        // An invalid QVariant leaves the speaker unset, while a valid one holding an empty string
        // sets it to empty.
        if (speaker.isValid())
            b.speaker = speaker.toString();
        QCOMPARE(EditorBridgeTools::transcriptLine(b), expected);
    }

    // Besides the messages, the rows fix which check comes first when a request fails more than
    // one. `registered` is false where the test takes the document away before the call.
    void failures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("message");

        const QString upper = kUnknownId.toUpper();
        // QTest turns a plain string literal into a QString, so it fits the QString column.
        QTest::newRow("get_project, no project")
            << "get_project" << QByteArray() << false << kNoProject;
        QTest::newRow("get_transcript, no project")
            << "get_transcript" << QByteArray() << false << kNoProject;
        QTest::newRow("list_markers, no project")
            << "list_markers" << QByteArray() << false << kNoProject;
        QTest::newRow("add_marker, no project")
            << "add_marker" << QByteArray("{\"time\":1}") << false << kNoProject;
        // There is no project either, but the missing atTime is what gets reported: parameters are
        // checked first.
        QTest::newRow("split_block, parameters before project")
            << "split_block" << QByteArray("{\"blockID\":\"" + kB1.toUtf8() + "\"}") << false
            << QStringLiteral("atTime が必要です");
        QTest::newRow("delete_block without params")
            << "delete_block" << QByteArray() << true << QStringLiteral("blockID が必要です");
        // A value of the wrong type, like the null in the next row, is reported in the same way as
        // a missing one.
        QTest::newRow("delete_block, id as number")
            << "delete_block" << QByteArray("{\"blockID\":7}") << true
            << QStringLiteral("blockID が必要です");
        QTest::newRow("delete_block, id null") << "delete_block" << QByteArray("{\"blockID\":null}")
                                               << true << QStringLiteral("blockID が必要です");
        // An id that does not parse is quoted just as it was sent.
        QTest::newRow("delete_block, id not a UUID")
            << "delete_block" << QByteArray("{\"blockID\":\"abc-1\"}") << true
            << QStringLiteral("blockID が不正なIDです: abc-1");
        // QUuid itself would read an id in braces, but the bridge accepts the plain form alone.
        QTest::newRow("delete_block, id with braces")
            << "delete_block" << QByteArray("{\"blockID\":\"{" + kB1.toUtf8() + "}\"}") << true
            << QStringLiteral("blockID が不正なIDです: {") + kB1 + QStringLiteral("}");
        QTest::newRow("delete_block, unknown id in lower case")
            << "delete_block" << QByteArray("{\"blockID\":\"" + kUnknownId.toUtf8() + "\"}") << true
            << QStringLiteral("ブロックが見つかりません: ") + upper;
        QTest::newRow("restore_block, unknown id")
            << "restore_block" << QByteArray("{\"blockID\":\"" + kUnknownId.toUtf8() + "\"}")
            << true << QStringLiteral("ブロックが見つかりません: ") + upper;
        // Text is not converted to a number, even when it looks like one.
        QTest::newRow("split_block, time as text")
            << "split_block"
            << QByteArray("{\"blockID\":\"" + kB1.toUtf8() + "\",\"atTime\":\"2\"}") << true
            << QStringLiteral("atTime が必要です");
        // The id is malformed and the time is missing; the id is reported because it is read
        // first.
        QTest::newRow("split_block, bad id before time")
            << "split_block" << QByteArray("{\"blockID\":\"x\"}") << true
            << QStringLiteral("blockID が不正なIDです: x");
        QTest::newRow("split_block, unknown block")
            << "split_block"
            << QByteArray("{\"blockID\":\"" + kUnknownId.toUtf8() + "\",\"atTime\":2}") << true
            << QStringLiteral("ブロックが見つかりません: ") + upper;
        // The block runs from 75.9 to 80, so a split has to fall between 76.0 and 79.9, and this
        // row and the next show that both limits are themselves rejected. Seventeen significant
        // digits bring the same double back after parsing, so the value is not nudged off the
        // limit.
        QTest::newRow("split_block at start + 0.1")
            << "split_block"
            << QByteArray("{\"blockID\":\"" + kB2.toUtf8()
                   + "\",\"atTime\":" + QByteArray::number(75.9 + 0.1, 'g', 17) + "}")
            << true << kSplitOutside;
        QTest::newRow("split_block at end - 0.1")
            << "split_block"
            << QByteArray("{\"blockID\":\"" + kB2.toUtf8()
                   + "\",\"atTime\":" + QByteArray::number(80 - 0.1, 'g', 17) + "}")
            << true << kSplitOutside;
        QTest::newRow("split_block before the block")
            << "split_block" << QByteArray("{\"blockID\":\"" + kB2.toUtf8() + "\",\"atTime\":3}")
            << true << kSplitOutside;
        QTest::newRow("add_marker without time") << "add_marker" << QByteArray("{\"label\":\"x\"}")
                                                 << true << QStringLiteral("time が必要です");
        QTest::newRow("remove_marker, unknown id")
            << "remove_marker" << QByteArray("{\"markerID\":\"" + kUnknownId.toUtf8() + "\"}")
            << true << QStringLiteral("マーカーが見つかりません: ") + upper;
        QTest::newRow("remove_marker, not a UUID")
            << "remove_marker" << QByteArray("{\"markerID\":\"m1\"}") << true
            << QStringLiteral("markerID が不正なIDです: m1");
        QTest::newRow("method in another case") << "Get_Project" << QByteArray() << true
                                                << QStringLiteral("unknown method: Get_Project");
        // The method name is looked at before the project, so the missing document is not
        // mentioned.
        QTest::newRow("unknown method, no project")
            << "rename" << QByteArray() << false << QStringLiteral("unknown method: rename");
    }
    void failures()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, params);
        QFETCH(bool, registered);
        QFETCH(QString, message);
        if (!registered)
            m_registry.setCurrentDocument(nullptr);
        // A copy, because project() returns a reference that would follow a change and make the
        // last comparison pass regardless.
        const PodProject before = project();

        const QJsonObject answer = call(method, params);
        QCOMPARE(answer.value(QStringLiteral("id")).toString(), QStringLiteral("req-1"));
        // An answer carries either a result or an error, not both.
        QVERIFY(!answer.contains(QStringLiteral("result")));
        QCOMPARE(errorOf(answer), message);
        QCOMPARE(project(), before);
    }

    void deleteAndRestoreAreUndoable()
    {
        QSignalSpy changed(m_document.get(), &QuiltraDocument::projectChanged);
        const QByteArray params = "{\"blockID\":\"" + kB2.toLower().toUtf8() + "\"}";
        QCOMPARE(call(QStringLiteral("delete_block"), params).value(QStringLiteral("result")),
            QJsonValue(true));
        QVERIFY(project().blocks.at(1).isDeleted);
        // One edit sends one change signal.
        QCOMPARE(changed.count(), 1);

        PodProject expected = sampleProject();
        expected.blocks[1].isDeleted = true;
        // Comparing the whole project would also reveal a change to another block, the group or
        // the markers.
        QCOMPARE(project(), expected); // nothing else moved

        // Already deleted: still true, still one step.
        QCOMPARE(call(QStringLiteral("delete_block"), params).value(QStringLiteral("result")),
            QJsonValue(true));
        QCOMPARE(call(QStringLiteral("restore_block"), params).value(QStringLiteral("result")),
            QJsonValue(true));
        QVERIFY(!project().blocks.at(1).isDeleted);
        // The three steps are delete, the repeated delete and restore.
        QCOMPARE(m_undo->count(), 3);

        // Takes back the restore, so the block is deleted again. The next undo takes back the
        // repeated delete and changes nothing, the third brings back the sample, and the redo then
        // applies the first delete once more.
        m_undo->undo();
        QVERIFY(project().blocks.at(1).isDeleted);
        m_undo->undo();
        m_undo->undo();
        QCOMPARE(project(), sampleProject());
        m_undo->redo();
        QVERIFY(project().blocks.at(1).isDeleted);
    }

    void editsWithoutUndoStack()
    {
        // The stack still exists but is no longer registered, so the edit goes through and cannot
        // be undone.
        m_registry.setCurrentUndoStack(nullptr);
        QCOMPARE(call(QStringLiteral("delete_block"), "{\"blockID\":\"" + kB1.toUtf8() + "\"}")
                     .value(QStringLiteral("result")),
            QJsonValue(true));
        QVERIFY(project().blocks.at(0).isDeleted);
        QCOMPARE(m_undo->count(), 0);
    }

    // Removing an unknown marker returns an error, yet it sends one change signal and adds one
    // undo step. Undoing that step leaves the project as it was.
    void failedEditStillCountsAsAnUpdate()
    {
        QSignalSpy changed(m_document.get(), &QuiltraDocument::projectChanged);
        call(QStringLiteral("remove_marker"), "{\"markerID\":\"" + kUnknownId.toUtf8() + "\"}");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_undo->count(), 1);
        m_undo->undo();
        QCOMPARE(project(), sampleProject());
    }

    // The block runs from 0 to 5 with five characters, so 2.5 is halfway: half of 5 is 2.5, cut to
    // 2, which leaves "こん" and "にちは". The first half keeps the id and the second gets a new one.
    void splitKeepsTheFirstHalfAndInsertsTheSecond()
    {
        const QJsonObject answer = call(
            QStringLiteral("split_block"), "{\"blockID\":\"" + kB1.toUtf8() + "\",\"atTime\":2.5}");
        const QString newId = answer.value(QStringLiteral("result"))
                                  .toObject()
                                  .value(QStringLiteral("newBlockID"))
                                  .toString();
        QVERIFY(json::parseUuid(newId));
        QCOMPARE(newId, newId.toUpper());

        QCOMPARE(project().blocks.size(), 6);
        // These two refer into the live project, so they must not be used after the undo further
        // down.
        const TranscriptBlock& first = project().blocks.at(0);
        const TranscriptBlock& second = project().blocks.at(1);
        QCOMPARE(first.id, kB1);
        QCOMPARE(first.start, 0.0);
        QCOMPARE(first.end, 2.5);
        QCOMPARE(first.text, QStringLiteral("こん"));
        // The word timing is dropped from both halves instead of being divided between them.
        QVERIFY(first.words.isEmpty());
        QCOMPARE(first.sourceFileName, std::optional<QString>(QStringLiteral("guest.wav")));

        QCOMPARE(second.id, newId);
        QCOMPARE(second.start, 2.5);
        QCOMPARE(second.end, 5.0);
        QCOMPARE(second.text, QStringLiteral("にちは"));
        QVERIFY(second.words.isEmpty());
        QCOMPARE(second.speaker, std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(second.kind, BlockKind::Speech);
        QVERIFY(!second.isDeleted);
        // The second half still plays from the same file with the same gains and frame.
        QCOMPARE(second.sourceFileName, first.sourceFileName);
        QCOMPARE(second.channelGains, first.channelGains);
        QCOMPARE(second.focusRegionID, first.focusRegionID);
        // Groups are not touched.
        QCOMPARE(project().groups, sampleProject().groups);
        // The block that used to follow has moved from index 1 to 2, so the new half was inserted
        // right behind the first and not at the end.
        QCOMPARE(project().blocks.at(2).id, kB2);

        m_undo->undo();
        QCOMPARE(project(), sampleProject());
    }

    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("atTime"); // block runs 10…20
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // The share of the time is a fraction of 2 / 100 here, which cuts to 0 characters, but the
        // first half gets at least one.
        QTest::newRow("two characters, early") << "ab" << 10.1001 << "a"
                                               << "b";
        // 0.985 * 2 is 1.97 and cuts to 1, so the second half still receives a character.
        QTest::newRow("two characters, late") << "ab" << 19.85 << "a"
                                              << "b";
        // The first half's minimum of one takes the whole text, and an empty second half is
        // allowed.
        QTest::newRow("one character") << "x" << 15.0 << "x"
                                       << "";
        QTest::newRow("empty text still splits") << "" << 15.0 << ""
                                                 << "";
        // 13.7 is 37 percent of the way, and 0.37 * 10 = 3.7 is cut to 3, not rounded to 4.
        QTest::newRow("proportional") << "abcdefghij" << 13.7 << "abc"
                                      << "defghij";
        // Each thumb is two code points but counts as one character, so half of three is 1.5, cut
        // to 1.
        QTest::newRow("grapheme clusters stay whole")
            << QStringLiteral("👍🏽👍🏽が") << 15.0 << QStringLiteral("👍🏽")
            << QStringLiteral("👍🏽が");
        // The letter and its accent count as one of two characters: 0.7 * 2 = 1.4 is cut to 1.
        QTest::newRow("combining mark stays with its letter") << QStringLiteral(
            "e\u0301a") << 17.0 << QStringLiteral("e\u0301") << QStringLiteral("a");
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(double, atTime);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        // Replaces the sample's blocks with one from 10 to 20. No undo stack is given, so this
        // preparation adds no step.
        m_document->updateProject(
            nullptr, [&](PodProject& p) { p.blocks = { block(kB1, 10, 20, text) }; });
        const QJsonObject answer = call(QStringLiteral("split_block"),
            "{\"blockID\":\"" + kB1.toUtf8()
                + "\",\"atTime\":" + QByteArray::number(atTime, 'g', 17) + "}");
        // Puts the bridge's error text into the test log when a split is refused.
        QVERIFY2(!answer.contains(QStringLiteral("error")), qPrintable(errorOf(answer)));
        QCOMPARE(project().blocks.size(), 2);
        QCOMPARE(project().blocks.at(0).text, head);
        QCOMPARE(project().blocks.at(1).text, tail);
    }

    // Being deleted does not stop a block from being split, and the new half takes over the mark
    // along with the speaker. The halves sit at 2 and 3 because the block was third.
    void splitOfADeletedBlockGivesTwoDeletedBlocks()
    {
        const QJsonObject answer = call(
            QStringLiteral("split_block"), "{\"blockID\":\"" + kB3.toUtf8() + "\",\"atTime\":92}");
        QVERIFY(answer.contains(QStringLiteral("result")));
        QVERIFY(project().blocks.at(2).isDeleted);
        QVERIFY(project().blocks.at(3).isDeleted);
        QCOMPARE(project().blocks.at(2).id, kB3);
        QCOMPARE(project().blocks.at(3).speaker, std::optional<QString>(QStringLiteral("B")));
    }

    void addMarker_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("label");
        QTest::addColumn<MarkerKind>("kind");
        // With just a time, the label is "AI" and the kind is manual.
        QTest::newRow("defaults") << QByteArray("{\"time\":15}") << 15.0 << "AI"
                                  << MarkerKind::Manual;
        QTest::newRow("named kind")
            << QByteArray("{\"time\":1.5,\"label\":\"切る\",\"kind\":\"cut\"}") << 1.5 << "切る"
            << MarkerKind::Cut;
        // Kind names are matched with their case, and one that is not recognised falls back to
        // manual without an error.
        QTest::newRow("kind in another case")
            << QByteArray("{\"time\":2,\"kind\":\"Cut\"}") << 2.0 << "AI" << MarkerKind::Manual;
        // Optional values of the wrong type are ignored, whereas a time of the wrong type or a
        // missing one makes the request fail.
        QTest::newRow("label and kind of other types")
            << QByteArray("{\"time\":3,\"label\":5,\"kind\":null}") << 3.0 << "AI"
            << MarkerKind::Manual;
        // An empty label is still a label, so the default does not replace it.
        QTest::newRow("empty label stays")
            << QByteArray("{\"time\":4,\"label\":\"\"}") << 4.0 << "" << MarkerKind::Manual;
        // The time is not limited to 0 or above, and this marker sorts in front of the others.
        QTest::newRow("negative time kept")
            << QByteArray("{\"time\":-2}") << -2.0 << "AI" << MarkerKind::Manual;
    }
    void addMarker()
    {
        QFETCH(QByteArray, params);
        QFETCH(double, time);
        QFETCH(QString, label);
        QFETCH(MarkerKind, kind);
        const QJsonObject answer = call(QStringLiteral("add_marker"), params);
        const QString id = answer.value(QStringLiteral("result"))
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
        QVERIFY(json::parseUuid(id));

        QCOMPARE(project().markers.size(), 3);
        // Looked up by the returned id because its place depends on the time: -2 puts it at index
        // 0 and 15 at index 1.
        const auto it = std::find_if(project().markers.cbegin(), project().markers.cend(),
            [&](const Marker& m) { return m.id == id; });
        QVERIFY(it != project().markers.cend());
        QCOMPARE(it->time, time);
        QCOMPARE(it->label, label);
        QCOMPARE(it->kind, kind);
        QVERIFY(std::is_sorted(project().markers.cbegin(), project().markers.cend(),
            [](const Marker& a, const Marker& b) { return a.time < b.time; }));
        m_undo->undo();
        QCOMPARE(project(), sampleProject());
    }

    // The new marker has the same time as the first one and must come behind it, still ahead of
    // the one at 20. That keeps the order of equal markers predictable.
    void addMarkerAtAnExistingTimeGoesAfterIt()
    {
        const QString id = call(QStringLiteral("add_marker"), "{\"time\":10}")
                               .value(QStringLiteral("result"))
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
        QCOMPARE(project().markers.at(0).id, kM1);
        QCOMPARE(project().markers.at(1).id, id);
        QCOMPARE(project().markers.at(2).id, kM2);
    }

    void removeAndListMarkers()
    {
        // The id is sent in lower case while the project holds it in upper case, so finding the
        // marker shows that case does not matter in ids.
        const QJsonObject removed = call(
            QStringLiteral("remove_marker"), "{\"markerID\":\"" + kM1.toLower().toUtf8() + "\"}");
        QCOMPARE(removed.value(QStringLiteral("result")), QJsonValue(true));
        const QJsonArray listed
            = call(QStringLiteral("list_markers")).value(QStringLiteral("result")).toArray();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("id")).toString(), kM2);
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("kind")).toString(),
            QStringLiteral("topic"));
        m_undo->undo();
        // The undo brings back the removed marker at its old position, since comparing the lists
        // takes order into account.
        QCOMPARE(project().markers, sampleProject().markers);
    }

    void releasedDocumentReadsAsNoProject()
    {
        // The document is destroyed without telling the registry, which still has to report that
        // there is no project. project() would dereference a null pointer from here on.
        m_document.reset();
        QCOMPARE(errorOf(call(QStringLiteral("get_project"))), kNoProject);
    }

    void sortMarkersByTimeIsStable()
    {
        // Two pairs share a time. Sorting puts the pair at 1 first, and within each pair the order
        // stays as given: b before d, then a before c. The labels tell them apart, as two of the
        // ids are generated.
        QList<Marker> markers { marker(kM1, 5, QStringLiteral("a"), MarkerKind::Cue),
            marker(kM2, 1, QStringLiteral("b"), MarkerKind::Cue),
            marker(newRecordId(), 5, QStringLiteral("c"), MarkerKind::Cue),
            marker(newRecordId(), 1, QStringLiteral("d"), MarkerKind::Cue) };
        sortMarkersByTime(markers);
        QStringList labels;
        for (const Marker& m : markers)
            labels.append(m.label);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // arguments of the macro.
        QCOMPARE(labels, (QStringList { "b", "d", "a", "c" }));
    }
};

// As this class is also declared in a .cpp file, the .moc include has to come after it, where the
// class is already complete.
QUILTRA_TEST_MAIN(TestEditorBridgeTools)
#include "tst_EditorBridgeTools.moc"
