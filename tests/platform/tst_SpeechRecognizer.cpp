#include "platform/QuiltraError.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestSpeechRecognizer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localesAreTheInstalledModels()
    {
        QVERIFY(SpeechRecognizer::supportedLocales().contains(QStringLiteral("en-US")));
        QCOMPARE(SpeechRecognizer::matchLocale(QStringLiteral("en")), QStringLiteral("en-US"));
        QCOMPARE(SpeechRecognizer::matchLocale(QStringLiteral("en_us")), QStringLiteral("en-US"));
        QCOMPARE(SpeechRecognizer::matchLocale(QStringLiteral("ja")), QString());
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
                                 SpeechRecognizer(QStringLiteral("ja-JP"), {}));
    }

    void aLocalRecogniserAddsEveryLanguage()
    {
        QVERIFY(!SpeechRecognizer::supportedLocales().contains(QStringLiteral("ja")));
        const QStringList all = SpeechRecognizer::supportedLocales(true);
        QVERIFY(all.contains(QStringLiteral("ja")) && all.contains(QStringLiteral("fr")));
        QCOMPARE(SpeechRecognizer::matchLocale(QStringLiteral("ja"), true), QStringLiteral("ja"));
        QCOMPARE(
            SpeechRecognizer::matchLocale(QStringLiteral("ja_JP"), true), QStringLiteral("ja"));
        // An installed model keeps its language.
        QCOMPARE(
            SpeechRecognizer::matchLocale(QStringLiteral("en"), true), QStringLiteral("en-US"));
        QCOMPARE(SpeechRecognizer::matchLocale(QStringLiteral("xx"), true), QString());
    }

    void recognisesTwoUtterancesWithTimedWords()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.wav")), gap = dir.filePath(QStringLiteral("gap.wav")),
                      b = dir.filePath(QStringLiteral("b.wav")), joined = dir.filePath(QStringLiteral("all.wav"));
        QVERIFY(fixtures::speech(a, QStringLiteral("hello world")));
        QVERIFY(fixtures::silence(gap, 2.0, 16000));
        QVERIFY(fixtures::speech(b, QStringLiteral("hello world")));
        QVERIFY(fixtures::run(QStringLiteral("sox"), {a, gap, b, joined}));

        int streamed = 0;
        const auto segments = SpeechRecognizer::recognizeFile(
            joined, QStringLiteral("en-US"), [&](const SpeechRecognizer::Segment&) { ++streamed; });
        QCOMPARE(segments.size(), 2);
        QCOMPARE(streamed, 2);
        // Recognition of synthetic speech is modest: ask only for the key words somewhere.
        const QString all = segments[0].text + QLatin1Char(' ') + segments[1].text;
        QVERIFY2(all.contains(QStringLiteral("hello")) && all.contains(QStringLiteral("world")),
                 qPrintable(all));
        double last = -1;
        for (const auto& s : segments) {
            QVERIFY(s.start <= s.end);
            for (const auto& w : s.words) {
                QVERIFY(w.start >= last);
                QVERIFY(w.end > w.start);
                QVERIFY(!w.text.contains(QLatin1Char('(')));
                last = w.start;
            }
        }
        // The second utterance starts after the pause.
        QVERIFY(segments[1].start > segments[0].end + 1.0);
    }

    void refusesOtherRatesAndHonoursCancel()
    {
        QTemporaryDir dir;
        const QString wav48 = dir.filePath(QStringLiteral("t.wav"));
        QVERIFY(fixtures::tone(wav48, 1.0, 440, 48000));
        QVERIFY_THROWS_EXCEPTION(QuiltraError, SpeechRecognizer::recognizeFile(wav48, QStringLiteral("en-US")));

        const QString wav16 = dir.filePath(QStringLiteral("s.wav"));
        QVERIFY(fixtures::speech(wav16, QStringLiteral("good morning")));
        std::atomic_bool cancel{true};
        try {
            SpeechRecognizer::recognizeFile(wav16, QStringLiteral("en-US"), {}, &cancel);
            QFAIL("not cancelled");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), int(SpeechRecognizer::Cancelled));
        }
    }
};

QUILTRA_TEST_MAIN(TestSpeechRecognizer)
#include "tst_SpeechRecognizer.moc"
