#include "model/PhraseBreaker.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace
{

const QString kJoin(QChar(0x2060));
const QString kBreak(QChar(0x200B));

PhraseModel model(const char* json)
{
    return PhraseModel::fromJson(QByteArray(json));
}

// Phrases written with "|" between them, each joined inside by U+2060.
QString hinted(const QString& phrases)
{
    QStringList out;
    for (const QString& phrase : phrases.split(QLatin1Char('|'))) {
        QStringList chars;
        for (const QChar ch : phrase)
            chars.append(QString(ch));
        out.append(chars.join(kJoin));
    }
    return out.join(kBreak);
}

} // namespace

class TestPhraseBreaker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scoresWithTheGivenModel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrases");
        QTest::newRow("weighted character starts a phrase")
            << QByteArray(R"({"UW4":{"晴":1000}})") << QStringLiteral("今日は晴れ")
            << QStringLiteral("今日は|晴れ");
        QTest::newRow("score of exactly zero does not break")
            << QByteArray(R"({"UW4":{"晴":500},"XX":{"a":500}})") << QStringLiteral("今日は晴れ")
            << QStringLiteral("今日は晴れ");
        QTest::newRow("weights summing to zero split nothing")
            << QByteArray(R"({"UW4":{"晴":1000},"UW5":{"x":-1000}})")
            << QStringLiteral("今日は晴れ") << QStringLiteral("今日は晴れ");
        QTest::newRow("pair before the first position is the first character") << QByteArray(
            R"({"BW1":{"今":1000}})") << QStringLiteral("今日は") << QStringLiteral("今|日は");
        QTest::newRow("neighbours before the text are empty")
            << QByteArray(R"({"UW1":{"":1000}})") << QStringLiteral("今日は晴")
            << QStringLiteral("今|日|は晴");
        QTest::newRow("triple ahead of the break")
            << QByteArray(R"({"TW4":{"晴れた":1000}})") << QStringLiteral("今日は晴れた")
            << QStringLiteral("今日は|晴れた");
        QTest::newRow("unread groups only lower the base score")
            << QByteArray(R"({"UW4":{"晴":1000},"ZZ":{"q":1200}})") << QStringLiteral("今日は晴れ")
            << QStringLiteral("今日は晴れ");
    }
    void scoresWithTheGivenModel()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(QString, phrases);
        const PhraseModel m = PhraseModel::fromJson(json);
        QCOMPARE(splitIntoPhrases(text, m).join(QLatin1Char('|')), phrases);
        QCOMPARE(insertPhraseBreaks(text, m), hinted(phrases));
    }

    void outputFormOfTheExample()
    {
        QCOMPARE(insertPhraseBreaks(QStringLiteral("今日は晴れ"), model(R"({"UW4":{"晴":1000}})")),
            QStringLiteral("今\u2060日\u2060は\u200B晴\u2060れ"));
    }

    void realModelBreaksWhereAReaderWould_data()
    {
        QTest::addColumn<QString>("phrases");
        QTest::newRow("weather") << QStringLiteral("今日は|天気です。");
        QTest::newRow("novel") << QStringLiteral("私は|その|人を|常に|先生と|呼んでいた。");
        QTest::newRow("meeting") << QStringLiteral("明日の|会議は|午後三時から|始まります");
        QTest::newRow("katakana word") << QStringLiteral("ポッドキャストを|収録しました");
        QTest::newRow("place") << QStringLiteral("東京タワーに|行きました");
        QTest::newRow("guest") << QStringLiteral("本日の|ゲストは|山田さんです");
        QTest::newRow("show") << QStringLiteral("この|番組では|毎週|新しい|話題を|お届けします");
    }
    void realModelBreaksWhereAReaderWould()
    {
        QFETCH(QString, phrases);
        const QString text = QString(phrases).remove(QLatin1Char('|'));
        QCOMPARE(splitIntoPhrases(text).join(QLatin1Char('|')), phrases);
        QCOMPARE(insertPhraseBreaks(text), hinted(phrases));
    }

    void textsWithoutJapaneseComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one character") << QStringLiteral("字");
        QTest::newRow("ascii") << QStringLiteral("Hello, world");
        QTest::newRow("full-width latin") << QStringLiteral("ＡＢＣ");
        QTest::newRow("cjk punctuation") << QStringLiteral("！？「」、。");
        QTest::newRow("one kana with a combining mark") << QStringLiteral("か\u3099");
    }
    void textsWithoutJapaneseComeBackUnchanged()
    {
        QFETCH(QString, text);
        const int before = phraseBreakCacheCount();
        QCOMPARE(insertPhraseBreaks(text), text);
        QCOMPARE(phraseBreakCacheCount(), before);
    }

    void charactersAreGraphemeClusters()
    {
        const PhraseModel empty;
        QCOMPARE(insertPhraseBreaks(QStringLiteral("か\u3099き"), empty),
            QStringLiteral("か\u3099\u2060き"));
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
        QCOMPARE(insertPhraseBreaks(QStringLiteral("字") + thumbs, empty),
            QStringLiteral("字\u2060") + thumbs);
    }

    void unusableModelFileSplitsNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("write");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("{UW4") << true;
        QTest::newRow("array") << QByteArray("[]") << true;
        QTest::newRow("group not an object") << QByteArray(R"({"UW4":3})") << true;
        QTest::newRow("fractional weight") << QByteArray(R"({"UW4":{"晴":1.5}})") << true;
        QTest::newRow("string weight") << QByteArray(R"({"UW4":{"晴":"1"}})") << true;
    }
    void unusableModelFileSplitsNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, write);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("model.json"));
        if (write) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        const PhraseModel m = loadPhraseModel(path);
        QCOMPARE(m.baseScore, 0.0);
        QCOMPARE(insertPhraseBreaks(QStringLiteral("字幕"), m), QStringLiteral("字\u2060幕"));
        QCOMPARE(insertPhraseBreaks(QStringLiteral("今日は晴れ"), m),
            QStringLiteral("今\u2060日\u2060は\u2060晴\u2060れ"));
    }

    void resourceModelLoads()
    {
        const PhraseModel m = loadPhraseModel();
        QVERIFY(m.baseScore < 0);
        QVERIFY(m.groups[3].contains(QStringLiteral("は"))
            || m.groups[2].contains(QStringLiteral("は")));
    }

    void cacheIsEmptiedOnceItHoldsMoreThan500()
    {
        int serial = 0;
        auto next = [&] { return QStringLiteral("キャッシュの試験%1").arg(serial++); };
        // Fill until the cache empties itself, so the count starts from a known 1.
        int previous = phraseBreakCacheCount();
        for (;;) {
            insertPhraseBreaks(next());
            const int now = phraseBreakCacheCount();
            QVERIFY(now <= 501);
            if (now < previous)
                break;
            previous = now;
        }
        QCOMPARE(phraseBreakCacheCount(), 1);
        for (int i = 0; i < 500; ++i)
            insertPhraseBreaks(next());
        QCOMPARE(phraseBreakCacheCount(), 501);
        const QString again = QStringLiteral("キャッシュの試験%1").arg(serial - 1);
        QCOMPARE(insertPhraseBreaks(again), insertPhraseBreaks(again, loadPhraseModel()));
        QCOMPARE(phraseBreakCacheCount(), 501);
        insertPhraseBreaks(next());
        QCOMPARE(phraseBreakCacheCount(), 1);
    }

    void concurrentCallsAgree()
    {
        QStringList texts;
        for (int i = 0; i < 700; ++i)
            texts.append(QStringLiteral("同時に呼ばれた字幕の番号%1を分けます").arg(i % 650));
        const PhraseModel m = loadPhraseModel();
        QStringList expected;
        for (const QString& t : texts)
            expected.append(insertPhraseBreaks(t, m));

        std::vector<QStringList> results(8);
        std::vector<std::thread> threads;
        for (int k = 0; k < 8; ++k) {
            threads.emplace_back([&, k] {
                for (int i = 0; i < texts.size(); ++i)
                    results[k].append(insertPhraseBreaks(texts[(i * (k + 1)) % texts.size()]));
            });
        }
        for (auto& t : threads)
            t.join();
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < texts.size(); ++i)
                QCOMPARE(results[k][i], expected[(i * (k + 1)) % texts.size()]);
    }
};

QUILTRA_TEST_MAIN(TestPhraseBreaker)
#include "tst_PhraseBreaker.moc"
