#include "model/TextRules.h"
#include "support/TestMain.h"

class TextRulesTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("spaced");
        QTest::newRow("ja") << "ja" << false;
        QTest::newRow("ja-JP") << "ja-JP" << false;
        QTest::newRow("zh_Hant") << "zh_Hant" << false;
        QTest::newRow("th") << "th" << false;
        QTest::newRow("empty is the default, Japanese") << "" << false;
        QTest::newRow("en") << "en" << true;
        QTest::newRow("en-US") << "en-US" << true;
        QTest::newRow("upper case FR") << "FR" << true;
        QTest::newRow("ko") << "ko" << true;
    }
    void languages()
    {
        QFETCH(QString, language);
        QFETCH(bool, spaced);
        QCOMPARE(isWrittenWithSpaces(language), spaced);
    }

    void joiningWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::newRow("ja runs together")
            << "ja" << QStringList { "今日", "は", "晴れ" } << QStringLiteral("今日は晴れ");
        QTest::newRow("ja trims spaces and the ideographic space at the ends")
            << "ja" << QStringList { " 今日", "は\u3000" } << QStringLiteral("今日は");
        QTest::newRow("en one space between words")
            << "en" << QStringList { "in", "the", "morning" } << QStringLiteral("in the morning");
        QTest::newRow("en words that carry their own spaces")
            << "en" << QStringList { " in", " the ", "  morning" }
            << QStringLiteral("in the morning");
        QTest::newRow("en with a Japanese phrase")
            << "en" << QStringList { "I", "said", "今日は", "ゲストを", "OK" }
            << QStringLiteral("I said 今日はゲストを OK");
        QTest::newRow("en empty words skipped")
            << "en" << QStringList { "thank", " ", "", "you" } << QStringLiteral("thank you");
    }
    void joiningWords()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QList<WordTimestamp> timed;
        for (const QString& w : words)
            timed.append({ w, 0, 0 });
        QCOMPARE(joinWordTexts(timed, language), text);
    }

    void editedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("differs");
        QTest::newRow("as recognised")
            << "今日は晴れ" << QStringList { "今日", "は", "晴れ" } << false;
        QTest::newRow("spacing only")
            << "in  the morning" << QStringList { "in", " the", "morning" } << false;
        QTest::newRow("corrected word") << "大阪に" << QStringList { "東京", "に" } << true;
        QTest::newRow("no words") << "anything" << QStringList {} << false;
    }
    void editedText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(bool, differs);
        QList<WordTimestamp> timed;
        for (const QString& w : words)
            timed.append({ w, 0, 0 });
        QCOMPARE(textDiffersFromWords(text, timed), differs);
    }
};

QUILTRA_TEST_MAIN(TextRulesTest)
#include "tst_TextRules.moc"
