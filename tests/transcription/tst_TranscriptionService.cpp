/*
 * Tests the way from raw recogniser segments to transcript blocks, first in pieces and then as one
 * real run. Segments are cleaned of blank text and known false phrases, turned into speech blocks,
 * and then either shaped to fill the file's length with silences or shifted into a range of a
 * longer recording. These steps are static functions, so they are tested without a model. The last
 * test makes speech audio, runs the service on the device and checks its state, blocks, usage
 * event and temporary files.
 */
#include "platform/UsageEvents.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "transcription/HallucinationFilter.h"
#include "transcription/TranscriptionError.h"
#include "transcription/TranscriptionService.h"

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/AppPaths.h"

using Segment = TranscriptionService::NativeSegment;

class TestTranscriptionService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Spaces and punctuation are ignored at both ends, and what remains must equal a listed phrase
    // in full. So the phrase with marks around it is an artefact, but the same words followed by
    // more speech, or inside a longer sentence, are not. Case counts: the lower-case English row
    // is kept.
    void phraseFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("artefact");
        QTest::newRow("phrase 1 with full stop") << QStringLiteral("ご視聴ありがとうございました。") << true;
        QTest::newRow("phrase 7 spaced with ellipsis") << QStringLiteral("  おわり… ") << true;
        QTest::newRow("phrase 12 with bang") << QStringLiteral("Thanks for watching!") << true;
        QTest::newRow("full-width marks both ends") << QStringLiteral("？♪次回もお楽しみに！・") << true;
        QTest::newRow("phrase 1 then more words") << QStringLiteral("ご視聴ありがとうございました、また来週") << false;
        QTest::newRow("phrase 12 lower case") << QStringLiteral("thanks for watching") << false;
        QTest::newRow("phrase inside sentence") << QStringLiteral("皆さんありがとうございました") << false;
        QTest::newRow("ordinary speech") << QStringLiteral("今日は晴れです。") << false;
    }
    void phraseFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, artefact);
        QCOMPARE(hallucination::isArtefact(text), artefact);
    }

    void segmentsToBlocks()
    {
        // Four segments give two blocks: the second is only white space and the third is a listed
        // phrase. The first also checks that text is trimmed at both ends and its words are
        // carried along.
        const QList<Segment> segments{
            {0.5, 1.5, QStringLiteral("  hello world \n"), {{QStringLiteral("hello"), 0.5, 1.0}, {QStringLiteral("world"), 1.0, 1.5}}},
            {2.0, 2.5, QStringLiteral(" \n "), {}},
            {3.0, 4.0, QStringLiteral("ご視聴ありがとうございました。"), {}},
            {5.0, 6.0, QStringLiteral("次の話題。"), {}},
        };
        const auto blocks = TranscriptionService::blocksFromSegments(segments);
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].text, QStringLiteral("hello world"));
        QCOMPARE(blocks[0].words.size(), 2);
        QCOMPARE(blocks[0].kind, BlockKind::Speech);
        QCOMPARE(blocks[1].text, QStringLiteral("次の話題。")); // end punctuation kept
        // Blocks made in the same call must still be told apart by id.
        QVERIFY(blocks[0].id != blocks[1].id);
    }

    // Speech at 0.7 s is drawn forward by 0.3 s to 0.4 s, which leaves room for a silence in
    // front: silence, speech, trailing silence. Speech at 0.5 s leaves too small a gap, so it is
    // stretched to 0 and only two blocks remain.
    void shapingStartOfFile_data()
    {
        QTest::addColumn<double>("segmentStart");
        QTest::addColumn<int>("blockCount");
        QTest::addColumn<double>("firstSpeechStart");
        QTest::newRow("0.5 s closes to zero") << 0.5 << 2 << 0.0;   // speech + trailing silence
        QTest::newRow("0.7 s gets a silence first") << 0.7 << 3 << 0.4;
    }
    void shapingStartOfFile()
    {
        QFETCH(double, segmentStart);
        QFETCH(int, blockCount);
        QFETCH(double, firstSpeechStart);
        const auto blocks = TranscriptionService::shapeBlocks(
            TranscriptionService::blocksFromSegments({{segmentStart, 2.0, QStringLiteral("a"), {}}}), 10.0);
        QCOMPARE(blocks.size(), blockCount);
        const auto speech = std::find_if(blocks.begin(), blocks.end(),
                                         [](const TranscriptBlock& b) { return b.kind == BlockKind::Speech; });
        // Compared by absolute difference because QCOMPARE on doubles uses a relative tolerance,
        // which shrinks to nothing when the expected value is 0.
        QVERIFY(std::abs(speech->start - firstSpeechStart) < 1e-9);
        // The trailing silence must reach the given duration of 10 s exactly.
        QCOMPARE(blocks.last().end, 10.0);
    }

    // A gap must be longer than 0.35 s to become a silence, so a duration of just that length
    // gives no block. With an infinite duration there is no end to place, so the list stays empty
    // too.
    void noSpeechGivesOneSilenceOrNothing_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("count");
        QTest::newRow("known length") << 3.0 << 1;
        QTest::newRow("at the minimum gap") << 0.35 << 0;
        QTest::newRow("unknown length") << std::numeric_limits<double>::infinity() << 0;
    }
    void noSpeechGivesOneSilenceOrNothing()
    {
        QFETCH(double, duration);
        QFETCH(int, count);
        const auto blocks = TranscriptionService::shapeBlocks({}, duration);
        QCOMPARE(blocks.size(), count);
        // Rows that expect no block have no element 0 to look at.
        if (count)
            QCOMPARE(blocks[0].kind, BlockKind::Silence);
    }

    void rangeMapsTimesByTheRangeStart()
    {
        // Segment times count from the start of the range, here 120 s, and the range ends at 125
        // s. 0.8 becomes 120.8. 4.0 to 7.0 becomes 124 to 127 and is cut at 125. 5.5 would start
        // at 125.5, past the end, and is dropped. The 0.05 s segment is dropped although it lies
        // inside the range, and so is the listed phrase.
        const QList<Segment> segments{
            {0.8, 2.6, QStringLiteral("first"), {{QStringLiteral("first"), 0.8, 2.6}}},
            {4.0, 7.0, QStringLiteral("runs past"), {{QStringLiteral("runs"), 4.0, 7.0}}},
            {5.5, 6.0, QStringLiteral("after the end"), {}},
            {4.93, 4.98, QStringLiteral("tiny"), {}},
            {1.0, 2.0, QStringLiteral("ご視聴ありがとうございました"), {}},
        };
        const auto blocks = TranscriptionService::rangeBlocksFromSegments(segments, 120.0, 125.0);
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].start, 120.8);
        QCOMPARE(blocks[0].end, 122.6);
        QCOMPARE(blocks[0].words[0].start, 120.8);
        QCOMPARE(blocks[1].start, 124.0);
        QCOMPARE(blocks[1].end, 125.0);          // clamped to the range
        QCOMPARE(blocks[1].words[0].end, 127.0); // words only shifted
    }

    // 65.25 has an exact binary form, so it is a true tie and shows that halves go up. NaN becomes
    // 0, so an event never carries a value that is not a number.
    void eventRounding_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("rounded");
        QTest::newRow("65.25 up") << 65.25 << 65.3;
        QTest::newRow("65.24 down") << 65.24 << 65.2;
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void eventRounding()
    {
        QFETCH(double, seconds);
        QFETCH(double, rounded);
        QCOMPARE(TranscriptionService::roundToTenth(seconds), rounded);
    }

    // Only the language part decides, whatever its case: en-GB also ends up as en-US. An
    // unsupported language throws instead of falling back to English.
    void localeIsTheProjectLanguageOnly()
    {
        QCOMPARE(TranscriptionService::resolveLocale(QStringLiteral("en")), QStringLiteral("en-US"));
        QCOMPARE(TranscriptionService::resolveLocale(QStringLiteral("EN-gb")), QStringLiteral("en-US"));
        try {
            TranscriptionService::resolveLocale(QStringLiteral("ja"));
            QFAIL("Japanese has no on-device model here");
        } catch (const TranscriptionError& e) {
            QCOMPARE(e.kind(), TranscriptionError::Kind::LocaleNotSupported);
        }
    }

    void transcribesEnglishSpeechOnTheDevice()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.wav")), gap = dir.filePath(QStringLiteral("gap.wav")),
                      joined = dir.filePath(QStringLiteral("take.wav"));
        // All pieces share one sample rate, which sox needs to join them. The last name in its
        // argument list is the output; the take is speech, 2 s gap, speech, 2 s gap.
        QVERIFY(fixtures::speech(a, QStringLiteral("hello world"), 48000));
        QVERIFY(fixtures::silence(gap, 2.0, 48000));
        QVERIFY(fixtures::run(QStringLiteral("sox"), {a, gap, a, gap, joined}));

        QList<QPair<QString, QJsonObject>> events;
        // The sink holds a reference to the local events list, so it must be replaced before this
        // function ends.
        setUsageEventSink([&](const QString& name, const QJsonObject& props) { events.append({name, props}); });

        TranscriptionService service;
        QSignalSpy streaming(&service, &TranscriptionService::streamingTextChanged);
        auto future = service.transcribeFile(joined, QStringLiteral("en"));
        // Checked before the event loop turns: the busy state is set within the call itself, which
        // is what lets the next call be refused.
        QVERIFY(service.isWorking());
        QCOMPARE(service.statusText(), QStringLiteral("文字起こし中…(オンデバイス音声認識)"));

        // A second run while busy fails at once and changes nothing.
        auto second = service.transcribeFile(joined, QStringLiteral("en"));
        // The refusal arrives through the future: the call returns normally and result() throws.
        QVERIFY_THROWS_EXCEPTION(TranscriptionError, second.result());
        QCOMPARE(service.statusText(), QStringLiteral("文字起こし中…(オンデバイス音声認識)"));

        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
        const auto blocks = future.result();
        // Waited for separately, as the future may finish before the service has cleared its busy
        // state.
        QTRY_VERIFY(!service.isWorking());
        QCOMPARE(service.statusText(), QString());
        QVERIFY(streaming.size() >= 1);

        QString text;
        // Starts below zero so that a first word at 0.0 passes. It is not reset between blocks, so
        // word order is checked over the whole transcript.
        double lastWord = -1;
        int speech = 0, silence = 0;
        for (const auto& b : blocks) {
            (b.kind == BlockKind::Speech ? speech : silence)++;
            text += b.text + QLatin1Char(' ');
            for (const auto& w : b.words) {
                QVERIFY(w.start >= lastWord);
                lastWord = w.start;
            }
        }
        QVERIFY2(text.contains(QStringLiteral("hello")) && text.contains(QStringLiteral("world")), qPrintable(text));
        // The 2 s gap must part the two takes into separate blocks.
        QCOMPARE(speech, 2);
        QVERIFY(silence >= 1);
        QCOMPARE(blocks.first().start, 0.0);
        for (int i = 1; i < blocks.size(); ++i)
            QVERIFY(std::abs(blocks[i].start - blocks[i - 1].end) < 1e-6); // gaps filled

        // Two calls but one event: the refused run reports nothing.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].first, QStringLiteral("transcribe_complete"));
        QCOMPARE(events[0].second.value(QStringLiteral("engine")).toString(), QStringLiteral("native"));
        QCOMPARE(events[0].second.value(QStringLiteral("block_count")).toInt(), blocks.size());
        QCOMPARE(events[0].second.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        setUsageEventSink({});

        // No temporary file is left behind.
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList(QDir::Files).size(), 0);
    }
};

QUILTRA_TEST_MAIN(TestTranscriptionService)
#include "tst_TranscriptionService.moc"
