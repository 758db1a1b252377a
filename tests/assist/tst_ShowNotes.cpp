/*
 * Checks how show notes are put together from transcript blocks, groups and a show name, both
 * without a language model and with a fake server that answers in its place. buildShowNotes
 * returns titles, a summary and chapters, and showNotesMarkdown turns them into the final text.
 * Chapters come from the groups in both cases; a model supplies only titles and summary, and a
 * useless reply leads back to the plain version.
 */
#include "assist/ShowNotes.h"
#include "support/LanguageModelFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>

namespace
{

TranscriptBlock block(const QString& text, double start, double end, bool deleted = false,
    BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.text = text;
    b.start = start;
    b.end = end;
    b.isDeleted = deleted;
    b.kind = kind;
    return b;
}

BlockGroup group(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

// With nullopt as the first argument the content is there at once. The tests that pass a model
// have to go through the fixture's await instead.
ShowNotesContent build(
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups, const QString& name)
{
    return buildShowNotes(std::nullopt, blocks, groups, name);
}

} // namespace

class ShowNotesTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutAModelTheFallbackText()
    {
        const TranscriptBlockList blocks { block(QStringLiteral("あ"), 0, 10),
            block(QStringLiteral("消"), 10, 25, true), block(QStringLiteral("い"), 25, 40) };
        // The group starts at the third block, at 25 s in the recording. The deleted block before
        // it takes away 15 s, so its chapter is expected at 00:00:10. The deleted text is missing
        // from the summary too.
        const QList<BlockGroup> groups { group(QStringLiteral("T"), { blocks[2].id }) };
        const ShowNotesContent c = build(blocks, groups, QStringLiteral("エピソード"));
        QCOMPARE(showNotesMarkdown(QStringLiteral("エピソード"), c.titles, c.summary, c.chapters),
            QStringLiteral(
                "# エピソード\n\n## タイトル案\n- T\n\n## 概要\nあ\nい\n\n## チャプター\n"
                "00:00:10 T\n"));
    }

    void chapters()
    {
        TranscriptBlockList blocks { block(QStringLiteral("a"), 0, 10),
            block(QStringLiteral("b"), 10, 25, true),
            block(QString(), 25, 20, false, BlockKind::Silence),
            block(QStringLiteral("c"), 20, 30) };
        // Only a group's first block decides. "deleted first" also names a live block but gets no
        // chapter, because its first one is deleted; a group without blocks and one with an
        // unknown id are dropped as well.
        const QList<BlockGroup> groups { group(QStringLiteral("late"), { blocks[3].id }),
            group(QStringLiteral("deleted first"), { blocks[1].id, blocks[3].id }),
            group(QStringLiteral("empty"), {}), group(QStringLiteral("early"), { blocks[0].id }),
            group(QStringLiteral("tie"), { blocks[2].id }),
            group(QStringLiteral("gone"), { QStringLiteral("X") }) };
        // The silence has a negative length: it takes no time, so it ties with "late".
        const QList<ShowNotesChapter> expected { { 0, QStringLiteral("early") },
            { 10, QStringLiteral("late") }, { 10, QStringLiteral("tie") } };
        QCOMPARE(showNotesChapters(blocks, groups), expected);
    }

    void fallbackTitlesAndSummary()
    {
        const TranscriptBlockList blocks { block(QString(500, QChar(u'語')), 0, 1),
            block(QStringLiteral("x"), 1, 2), block(QStringLiteral("y"), 2, 3),
            block(QStringLiteral("z"), 3, 4) };
        // The titles come from the first three groups, and empty ones are dropped afterwards. "D"
        // is fourth and does not move up to fill the gap left by the unnamed group, so only "A"
        // and "C" remain.
        const QList<BlockGroup> groups { group(QStringLiteral("A"), { blocks[0].id }),
            group(QString(), { blocks[1].id }), group(QStringLiteral("C"), { blocks[2].id }),
            group(QStringLiteral("D"), { blocks[3].id }) };
        const ShowNotesContent c = build(blocks, groups, QStringLiteral("番組"));
        QCOMPARE(c.titles, (QStringList { QStringLiteral("A"), QStringLiteral("C") }));
        // The first block alone has 500 characters, so the summary stops at 280 and the later
        // blocks do not appear in it.
        QCOMPARE(c.summary, QString(280, QChar(u'語')));
        QCOMPARE(build(blocks, {}, QStringLiteral("番組")).titles,
            QStringList { QStringLiteral("番組") });
    }

    void noBlocksGivesHeadingAndTitleOnly()
    {
        // With no groups the show name is the only title, here an empty one, which still gets its
        // "- " line. The summary and chapter headings are left out when they have nothing below
        // them.
        const ShowNotesContent c = build({}, {}, QString());
        QCOMPARE(showNotesMarkdown(QString(), c.titles, c.summary, c.chapters),
            QStringLiteral("# \n\n## タイトル案\n- \n\n"));
    }

    void theModelWritesTitlesAndSummary()
    {
        LanguageModelFixture m;
        // Queued before the call, since the fake server answers from this list. The odd titles,
        // one padded and one empty, must come back exactly as sent: model titles are neither
        // trimmed nor filtered.
        m.fake.replies.append(FakeLanguageModelServer::completion(
            { { QStringLiteral("titles"), QJsonArray { QStringLiteral(" 一 "), QString() } },
                { QStringLiteral("summary"), QStringLiteral("概要です。") } }));
        const TranscriptBlockList blocks { block(QString(10000, QChar(u'字')), 0, 5) };
        QString error;
        const ShowNotesContent c = m.await(
            buildShowNotes(m.model, blocks, { group(QStringLiteral("G"), { blocks[0].id }) },
                QStringLiteral("番組A")),
            &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.titles, (QStringList { QStringLiteral(" 一 "), QString() }));
        QCOMPARE(c.summary, QStringLiteral("概要です。"));
        // The reply holds no chapters, so this one can only come from the group passed in.
        QCOMPARE(c.chapters.size(), 1);
        QCOMPARE(m.fake.requests().size(), 1);
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        // The transcript of 10000 characters is cut to its first 6000 before it is sent, and the
        // single request shows that the rest does not follow in another one.
        QCOMPARE(r.prompt, QString(6000, QChar(u'字')));
        QCOMPARE(r.instructions, showNotesInstructions(QStringLiteral("番組A")));
        QVERIFY(r.instructions.contains(QStringLiteral("番組「番組A」のエピソードの\nタイトル案")));
        QCOMPARE(r.schemaName, QStringLiteral("ShowNotesAI"));
    }

    void aFailingModelGivesTheFallback()
    {
        LanguageModelFixture m;
        // Plain prose instead of the expected JSON object. The failure must not surface as an
        // error: the caller simply receives the plain summary and title.
        m.fake.replies.append(FakeLanguageModelServer::completionText(QStringLiteral("prose")));
        const TranscriptBlockList blocks { block(QStringLiteral("話"), 0, 5) };
        QString error;
        const ShowNotesContent c
            = m.await(buildShowNotes(m.model, blocks, {}, QStringLiteral("番組")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.summary, QStringLiteral("話"));
        QCOMPARE(c.titles, QStringList { QStringLiteral("番組") });
    }
};

QUILTRA_TEST_MAIN(ShowNotesTest)
#include "tst_ShowNotes.moc"
