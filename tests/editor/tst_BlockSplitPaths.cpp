#include "BlockListFixture.h"
#include "EditorFixture.h"

#include "bridge/BridgeRequest.h"
#include "bridge/BridgeResponse.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeTools.h"
#include "model/RecordId.h"
#include "support/TestMain.h"

#include <QJsonDocument>

namespace
{

// A block with every per-block setting, its own file and word timings, among two
// others; its text was corrected after recognition (東京 → 大阪).
PodProject settingsProject(const QString& language)
{
    PodProject p;
    p.transcriptionLanguage = language;
    TranscriptBlock b = makeBlock(2, 6, QStringLiteral("大阪に行きました"));
    b.words = { { QStringLiteral("東京"), 2.2, 2.8 }, { QStringLiteral("に"), 2.8, 3.2 },
        { QStringLiteral("行き"), 3.6, 4.4 }, { QStringLiteral("ました"), 4.4, 5.6 } };
    b.speaker = QStringLiteral("話者2");
    b.sourceFileName = QStringLiteral("guest.wav");
    b.channelGains = QList<double> { 0.25, 1.0, 0.0, 0.5 };
    b.focusRegionID = newRecordId();
    p.blocks = { makeBlock(0, 2, QStringLiteral("前")), b, makeBlock(6, 8, QStringLiteral("後")) };
    return p;
}

// The two halves, the second's new id cleared so that paths compare.
QPair<TranscriptBlock, TranscriptBlock> halvesOf(const PodProject& p)
{
    TranscriptBlock second = p.blocks.at(2);
    second.id.clear();
    return { p.blocks.at(1), second };
}

} // namespace

// The S key, the block menu, the action bar and the editor bridge split the same way.
class BlockSplitPathsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPathGivesTheSameHalves_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("at a word") << 3.4;
        QTest::newRow("before the first word") << 2.15;
        QTest::newRow("after the last word start") << 5.0;
    }
    void everyPathGivesTheSameHalves()
    {
        QFETCH(double, time);
        const PodProject project = settingsProject(QStringLiteral("ja"));
        const TranscriptBlock original = project.blocks.at(1);
        QList<QPair<QString, QPair<TranscriptBlock, TranscriptBlock>>> results;

        {
            WindowFixture w(false, QStringLiteral("ja"));
            w.document.replaceProject(project, nullptr);
            w.model->player().clock().setTimes(time, 0);
            w.model->splitAtPlayhead();
            QVERIFY(!w.model->appError());
            QCOMPARE(w.document.project().blocks.size(), 4);
            results.append({ QStringLiteral("key"), halvesOf(w.document.project()) });
        }
        {
            BlockListFixture f(project);
            f.list->splitBlock(f.block(1), time);
            QVERIFY(f.errors.isEmpty());
            results.append({ QStringLiteral("menu"), halvesOf(f.project()) });
        }
        {
            BlockListFixture f(project);
            f.player.clock().setTimes(time, 0);
            f.list->splitFromActionBar(f.block(1));
            QVERIFY(f.errors.isEmpty());
            results.append({ QStringLiteral("action bar"), halvesOf(f.project()) });
        }
        {
            QuiltraDocument document;
            document.replaceProject(project, nullptr);
            QUndoStack undo;
            EditorBridgeRegistry registry;
            registry.setCurrentDocument(&document);
            registry.setCurrentUndoStack(&undo);
            const QByteArray line = "{\"id\":\"1\",\"method\":\"split_block\",\"token\":\"t\","
                                    "\"params\":{\"blockID\":\""
                + original.id.toUtf8() + "\",\"atTime\":" + QByteArray::number(time, 'g', 17)
                + "}}";
            const auto request = BridgeRequest::fromLine(line);
            QVERIFY(request);
            const QJsonObject answer
                = QJsonDocument::fromJson(EditorBridgeTools::handle(*request, registry).toLine())
                      .object();
            QVERIFY2(!answer.contains(QStringLiteral("error")),
                QJsonDocument(answer).toJson().constData());
            QCOMPARE(answer.value(QStringLiteral("result"))
                         .toObject()
                         .value(QStringLiteral("newBlockID"))
                         .toString(),
                document.project().blocks.at(2).id);
            results.append({ QStringLiteral("bridge"), halvesOf(document.project()) });
        }

        const auto& [first, second] = results.first().second;
        QCOMPARE(first.id, original.id);
        for (const TranscriptBlock& half : { first, second }) {
            QCOMPARE(half.speaker, original.speaker);
            QCOMPARE(half.sourceFileName, original.sourceFileName);
            QCOMPARE(half.channelGains, original.channelGains);
            QCOMPARE(half.focusRegionID, original.focusRegionID);
            QCOMPARE(half.kind, original.kind);
        }
        QCOMPARE(first.text + second.text, original.text);
        for (const auto& [path, halves] : std::as_const(results)) {
            QVERIFY2(halves.first == first, qPrintable(path));
            QVERIFY2(halves.second == second, qPrintable(path));
        }
    }

    // A corrected block split keeps the correction on both halves; undo brings back
    // the one corrected block.
    void anEditSurvivesASplitAndUndo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("recognised");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::newRow("ja") << "ja"
                            << "東京|に|行き|ました"
                            << "大阪に行きました"
                            << "大阪に"
                            << "行きました";
        QTest::newRow("en") << "en"
                            << "We|flew|to|Tokyo|today"
                            << "We flew to Osaka today"
                            << "We flew"
                            << "to Osaka today";
    }
    void anEditSurvivesASplitAndUndo()
    {
        QFETCH(QString, language);
        QFETCH(QString, recognised);
        QFETCH(QString, corrected);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        PodProject p;
        p.transcriptionLanguage = language;
        TranscriptBlock b = makeBlock(0, 5,
            recognised.split(QLatin1Char('|'))
                .join(language == u"en" ? QStringLiteral(" ") : QString()));
        double t = 0.2;
        for (const QString& w : recognised.split(QLatin1Char('|'))) {
            b.words.append({ w, t, t + 0.8 });
            t += 0.9;
        }
        p.blocks = { b };
        BlockListFixture f(p);
        f.list->saveCaptionText(corrected, f.block(0));
        QCOMPARE(f.block(0).text, corrected);
        const TranscriptBlock edited = f.block(0);

        // The third word starts at 2.0 s in both rows.
        f.list->splitBlock(f.block(0), 1.95);
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(f.project().blocks.size(), 2);
        QCOMPARE(f.block(0).text, head);
        QCOMPARE(f.block(1).text, tail);
        QCOMPARE(f.block(0).end, 2.0);
        QCOMPARE(f.block(1).start, 2.0);
        QCOMPARE(f.block(0).words.size() + f.block(1).words.size(), b.words.size());

        f.undo.undo();
        QCOMPARE(f.project().blocks.size(), 1);
        QCOMPARE(f.block(0), edited);
        f.undo.redo();
        QCOMPARE(f.block(1).text, tail);
    }
};

QUILTRA_TEST_MAIN(BlockSplitPathsTest)
#include "tst_BlockSplitPaths.moc"
