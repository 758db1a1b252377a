#include "assist/EditShortcuts.h"
#include "support/TestMain.h"

#include <QSet>
#include <QtConcurrentRun>

namespace
{

// A speech block over consecutive words of 0.5 s each from `start`.
TranscriptBlock spoken(const QStringList& words, double start = 10)
{
    TranscriptBlock b;
    b.start = start;
    b.speaker = QStringLiteral("A");
    b.sourceFileName = QStringLiteral("take.wav");
    b.channelGains = QList<double> { 1.0, 0.5 };
    double t = start;
    for (const QString& w : words) {
        b.words.append({ w, t, t + 0.5 });
        b.text += w;
        t += 0.5;
    }
    b.end = t;
    return b;
}

TranscriptBlock silence(double start, double end, bool deleted = false)
{
    TranscriptBlock b;
    b.kind = BlockKind::Silence;
    b.start = start;
    b.end = end;
    b.isDeleted = deleted;
    return b;
}

} // namespace

class EditShortcutsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillerSet()
    {
        QCOMPARE(fillerWords().size(), 18);
        const QStringList forms = normalizeFillerWords(fillerWords());
        const QSet<QString> set(forms.cbegin(), forms.cend());
        const QSet<QString> expected { QStringLiteral("え"), QStringLiteral("ええと"),
            QStringLiteral("えっと"), QStringLiteral("えと"), QStringLiteral("あの"),
            QStringLiteral("あのう"), QStringLiteral("その"), QStringLiteral("まあ"),
            QStringLiteral("ま"), QStringLiteral("なんか"), QStringLiteral("うん"),
            QStringLiteral("ん"), QStringLiteral("あ"), QStringLiteral("んと") };
        QCOMPARE(set, expected);
    }

    void whatCountsAsAFiller_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("filler");
        QTest::newRow("long marks") << QStringLiteral("えーー") << true;
        QTest::newRow("with a comma") << QStringLiteral("あのー、") << true;
        QTest::newRow("with a full stop") << QStringLiteral("うーん。") << true;
        QTest::newRow("wave dash") << QStringLiteral("まあ〜") << true;
        QTest::newRow("padded") << QStringLiteral(" えっと\n") << true;
        QTest::newRow("うん matches うーん") << QStringLiteral("うん") << true;
        QTest::newRow("single え") << QStringLiteral("え") << true;
        QTest::newRow("lone comma") << QStringLiteral("、") << false;
        QTest::newRow("lone long mark") << QStringLiteral("ー") << false;
        QTest::newRow("a word") << QStringLiteral("今日") << false;
        QTest::newRow("filler inside a word") << QStringLiteral("あのね") << false;
    }
    void whatCountsAsAFiller()
    {
        QFETCH(QString, word);
        QFETCH(bool, filler);
        QCOMPARE(isFillerWord(word), filler);
    }

    void theFillerSetIsMadeOnceForEveryThread()
    {
        // Many threads asking first at once all see the whole set.
        QList<QFuture<bool>> runs;
        for (int i = 0; i < 8; ++i)
            runs.append(QtConcurrent::run([] {
                return isFillerWord(QStringLiteral("んと")) && !isFillerWord(QStringLiteral("次"));
            }));
        for (QFuture<bool>& run : runs)
            QVERIFY(run.result());
    }

    void splittingAroundFillers_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QList<double>>("starts");
        QTest::newRow("leading filler")
            << QStringList { QStringLiteral("えーと"), QStringLiteral("今日"),
                   QStringLiteral("は") }
            << QStringList { QStringLiteral("今日は") } << QList<double> { 10.5 };
        QTest::newRow("two fillers") << QStringList { QStringLiteral("あの"),
            QStringLiteral("それで"), QStringLiteral("えー"),
            QStringLiteral("次") } << QStringList { QStringLiteral("それで"), QStringLiteral("次") }
                                     << QList<double> { 10.5, 11.5 };
        QTest::newRow("only fillers")
            << QStringList { QStringLiteral("えー"), QStringLiteral("うーん。") } << QStringList {}
            << QList<double> {};
        QTest::newRow("comma stays")
            << QStringList { QStringLiteral("そう"), QStringLiteral("、"), QStringLiteral("です") }
            << QStringList { QStringLiteral("そう、です") } << QList<double> { 10.0 };
    }
    void splittingAroundFillers()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, pieces);
        QFETCH(QList<double>, starts);
        const TranscriptBlock source = spoken(words);
        const TranscriptBlockList out = splitBlockAroundFillers(source, QStringLiteral("ja"));
        QCOMPARE(out.size(), pieces.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            const TranscriptBlock& piece = out[i];
            QCOMPARE(piece.text, pieces[i]);
            QCOMPARE(piece.start, starts[i]);
            QVERIFY(piece.id != source.id);
            QCOMPARE(piece.kind, BlockKind::Speech);
            QVERIFY(!piece.isDeleted);
            QCOMPARE(piece.speaker, source.speaker);
            QCOMPARE(piece.sourceFileName, source.sourceFileName);
            QCOMPARE(piece.channelGains, source.channelGains);
            QCOMPARE(piece.end, piece.words.last().end);
        }
    }

    // Pieces of a language written with spaces keep every word whole, one space apart
    // (a bilingual speaker's hesitations are the fillers here).
    void piecesJoinWordsAsTheLanguageDoes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("en") << "en"
                            << QStringList { "So", "えー", "in", "the", "morning", "あの", "we" }
                            << QStringList { "So", "in the morning", "we" };
        QTest::newRow("en words carrying spaces")
            << "en" << QStringList { " we", " went ", "あの", " to  the", "park " }
            << QStringList { "we went", "to the park" };
        QTest::newRow("ja runs together")
            << "ja" << QStringList { "今日", "は", "えー", "晴れ", "です" }
            << QStringList { "今日は", "晴れです" };
    }
    void piecesJoinWordsAsTheLanguageDoes()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, words);
        QFETCH(QStringList, pieces);
        QStringList texts;
        for (const TranscriptBlock& piece : splitBlockAroundFillers(spoken(words), language))
            texts.append(piece.text);
        QCOMPARE(texts, pieces);

        // A project edits in its own language.
        PodProject project;
        project.transcriptionLanguage = language;
        project.blocks = { spoken(words) };
        applyEditShortcuts(project, true, false, 0.5);
        texts.clear();
        for (const TranscriptBlock& piece : project.blocks)
            texts.append(piece.text);
        QCOMPARE(texts, pieces);
    }

    void aShortPieceLastsAtLeast50ms()
    {
        TranscriptBlock b = spoken({ QStringLiteral("えー"), QStringLiteral("はい") });
        b.words[1].end = b.words[1].start + 0.01;
        const TranscriptBlockList out = splitBlockAroundFillers(b, QStringLiteral("ja"));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].end, out[0].start + 0.05);
    }

    // A trim moves a block's edges and leaves its words as they were: filler removal
    // must not bring back what the trim took out, nor count or cut fillers no longer
    // heard. Words are 0.5 s each from 10 s.
    void piecesStayInsideTheBlock_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("fillers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("bounds");
        QTest::newRow("end trimmed off the last word")
            << QStringList { QStringLiteral("えー"), QStringLiteral("今日"),
                   QStringLiteral("です") }
            << 10.0 << 11.0 << 1 << QStringList { QStringLiteral("今日") }
            << QList<double> { 10.5, 11.0 };
        QTest::newRow("start trimmed into a word")
            << QStringList { QStringLiteral("あの"), QStringLiteral("今日"), QStringLiteral("えー"),
                   QStringLiteral("次") }
            << 10.7 << 12.0 << 1 << QStringList { QStringLiteral("今日"), QStringLiteral("次") }
            << QList<double> { 10.7, 11.0, 11.5, 12.0 };
        QTest::newRow("end trimmed inside the last word")
            << QStringList { QStringLiteral("えー"), QStringLiteral("はい") } << 10.0 << 10.8 << 1
            << QStringList { QStringLiteral("はい") } << QList<double> { 10.5, 10.8 };
        QTest::newRow("the only filler trimmed away")
            << QStringList { QStringLiteral("えー"), QStringLiteral("今日") } << 10.5 << 11.0 << 0
            << QStringList { QStringLiteral("えー今日") } << QList<double> { 10.5, 11.0 };
        QTest::newRow("untrimmed")
            << QStringList { QStringLiteral("えー"), QStringLiteral("今日"), QStringLiteral("は") }
            << 10.0 << 11.5 << 1 << QStringList { QStringLiteral("今日は") }
            << QList<double> { 10.5, 11.5 };
    }
    void piecesStayInsideTheBlock()
    {
        QFETCH(QStringList, words);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, fillers);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, bounds);
        TranscriptBlock b = spoken(words);
        b.start = start;
        b.end = end;
        const TranscriptBlockList blocks { b };
        QCOMPARE(countFillerWords(blocks), fillers);
        const TranscriptBlockList out
            = applyEditShortcuts(blocks, true, true, 0.5, QStringLiteral("ja"));
        QCOMPARE(out.size(), texts.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].text, texts[i]);
            QCOMPARE(out[i].start, bounds[2 * i]);
            QCOMPARE(out[i].end, bounds[2 * i + 1]);
        }
    }

    void applyingToAList()
    {
        TranscriptBlock sound = silence(0, 5);
        sound.kind = BlockKind::Sound;
        TranscriptBlock untimed;
        untimed.text = QStringLiteral("えー、あの");
        TranscriptBlock deletedFillers = spoken({ QStringLiteral("えー"), QStringLiteral("次") });
        deletedFillers.isDeleted = true;
        const TranscriptBlock allFillers
            = spoken({ QStringLiteral("えー"), QStringLiteral("うーん。") });
        const TranscriptBlock mixed = spoken({ QStringLiteral("あの"), QStringLiteral("それで"),
            QStringLiteral("えー"), QStringLiteral("次") });
        const TranscriptBlockList blocks { silence(0, 0.54), silence(1, 1.56), silence(2, 12, true),
            sound, untimed, deletedFillers, allFillers, mixed };

        QCOMPARE(countLongSilences(blocks, 0.5), 1);
        QCOMPARE(countFillerWords(blocks), 4); // untimed and deleted blocks count nothing
        QVERIFY(hasWordTimings(blocks));

        const TranscriptBlockList out
            = applyEditShortcuts(blocks, true, true, 0.5, QStringLiteral("ja"));
        QCOMPARE(out.size(), blocks.size() + 1);
        QCOMPARE(out[0], blocks[0]); // 0.54 s is kept: the bound is 0.55 s
        QCOMPARE(out[1].id, blocks[1].id);
        QCOMPARE(out[1].start, 1.0);
        QCOMPARE(out[1].end, 1.5);
        QCOMPARE(out[2], blocks[2]); // deleted silences are left alone
        QCOMPARE(out[3], blocks[3]);
        QCOMPARE(out[4], blocks[4]); // no word timings: never split
        QCOMPARE(out[5], blocks[5]);
        QCOMPARE(out[6].id, allFillers.id);
        QVERIFY(out[6].isDeleted);
        QCOMPARE(out[6].words, allFillers.words);
        QCOMPARE(out[7].text, QStringLiteral("それで"));
        QCOMPARE(out[8].text, QStringLiteral("次"));

        QCOMPARE(applyEditShortcuts(blocks, false, false, 0.5, QStringLiteral("ja")), blocks);
        const TranscriptBlockList silencesOnly
            = applyEditShortcuts(blocks, false, true, 0.5, QStringLiteral("ja"));
        QCOMPARE(silencesOnly.size(), blocks.size());
        QCOMPARE(silencesOnly.last(), mixed);
    }

    void aProjectsGroupsFollowThePieces()
    {
        const TranscriptBlock kept = spoken({ QStringLiteral("はい") }, 0);
        const TranscriptBlock mixed = spoken({ QStringLiteral("あの"), QStringLiteral("それで"),
            QStringLiteral("えー"), QStringLiteral("次") });
        PodProject project;
        project.blocks = { kept, mixed };
        BlockGroup group;
        group.title = QStringLiteral("オープニング");
        group.blockIDs = { kept.id, mixed.id };
        project.groups = { group };
        applyEditShortcuts(project, true, true, 0.5);
        QCOMPARE(project.blocks.size(), 3);
        QCOMPARE(project.groups.size(), 1);
        QCOMPARE(project.groups[0].blockIDs,
            (QList<QString> { kept.id, project.blocks[1].id, project.blocks[2].id }));
    }
};

QUILTRA_TEST_MAIN(EditShortcutsTest)
#include "tst_EditShortcuts.moc"
