#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "render/Subtitles.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>

namespace
{

TranscriptBlock block(double start, double end, const QString& text,
    BlockKind kind = BlockKind::Speech, bool deleted = false)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.kind = kind;
    b.isDeleted = deleted;
    return b;
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

class SubtitlesTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cueTiming_data()
    {
        QTest::addColumn<TranscriptBlockList>("blocks");
        QTest::addColumn<QString>("srt");
        QTest::newRow("silence leaves a gap")
            << TranscriptBlockList { block(0, 2, QStringLiteral("こんにちは")),
                   block(2, 3, QString(), BlockKind::Silence),
                   block(3, 4.5, QStringLiteral("さようなら")) }
            << QStringLiteral("1\n00:00:00,000 --> 00:00:02,000\nこんにちは\n\n"
                              "2\n00:00:03,000 --> 00:00:04,500\nさようなら\n");
        QTest::newRow("deleted silence takes no time")
            << TranscriptBlockList { block(0, 2, QStringLiteral("a")),
                   block(2, 3, QString(), BlockKind::Silence, true),
                   block(3, 4.5, QStringLiteral("b")) }
            << QStringLiteral("1\n00:00:00,000 --> 00:00:02,000\na\n\n"
                              "2\n00:00:02,000 --> 00:00:03,500\nb\n");
        QTest::newRow("0.01 s moves nothing") << TranscriptBlockList {
            block(0, 0.01, QStringLiteral("x")), block(5, 6, QStringLiteral("b"))
        } << QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\nb\n");
        QTest::newRow("0.011 s makes a cue")
            << TranscriptBlockList { block(0, 0.011, QStringLiteral("x")),
                   block(5, 6, QStringLiteral("b")) }
            << QStringLiteral("1\n00:00:00,000 --> 00:00:00,011\nx\n\n"
                              "2\n00:00:00,011 --> 00:00:01,011\nb\n");
        QTest::newRow("blank text moves later cues") << TranscriptBlockList {
            block(0, 1, QStringLiteral(" \n ")), block(1, 2, QStringLiteral(" b\n"))
        } << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nb\n");
        QTest::newRow("sound blocks take time")
            << TranscriptBlockList { block(0, 1.5, QStringLiteral("ジングル"), BlockKind::Sound),
                   block(0, 1, QStringLiteral("b")) }
            << QStringLiteral("1\n00:00:01,500 --> 00:00:02,500\nb\n");
        QTest::newRow("half a millisecond rounds away from zero")
            << TranscriptBlockList { block(0, 1.0625, QStringLiteral("a")) }
            << QStringLiteral("1\n00:00:00,000 --> 00:00:01,063\na\n");
        // A blank line would end the cue early and, in WebVTT, hide the next cue.
        QTest::newRow("edited caption with a blank line")
            << TranscriptBlockList { block(0, 2, QStringLiteral("一行目\n\n三行目")),
                   block(2, 3, QStringLiteral("次\n \nです")) }
            << QStringLiteral("1\n00:00:00,000 --> 00:00:02,000\n一行目\n三行目\n\n"
                              "2\n00:00:02,000 --> 00:00:03,000\n次\nです\n");
        QTest::newRow("nothing to show")
            << TranscriptBlockList { block(0, 2, QStringLiteral("a"), BlockKind::Speech, true),
                   block(2, 3, QString(), BlockKind::Silence), block(3, 4, QString()) }
            << QString();
    }
    void cueTiming()
    {
        QFETCH(TranscriptBlockList, blocks);
        QFETCH(QString, srt);
        QCOMPARE(subtitleCuesSRT(blocks), srt);
        const QString vtt = subtitleCuesVTT(blocks);
        QVERIFY(vtt.startsWith(QStringLiteral("WEBVTT\n")));
        QCOMPARE(vtt.contains(QStringLiteral("-->")), srt.contains(QStringLiteral("-->")));
        // Every WebVTT cue is one blank-line-separated part holding its one time line.
        const QStringList parts = vtt.split(QStringLiteral("\n\n"));
        for (const QString& part : parts.mid(1))
            QCOMPARE(part.count(QStringLiteral(" --> ")), 1);
        QCOMPARE(parts.size() - 1, qsizetype(srt.count(QStringLiteral(" --> "))));
    }

    void webVtt_data()
    {
        QTest::addColumn<TranscriptBlockList>("blocks");
        QTest::addColumn<QString>("vtt");
        QTest::newRow("two cues") << TranscriptBlockList { block(0, 1.0625, QStringLiteral("a")),
            block(2, 3, QStringLiteral("b")) }
                                  << QStringLiteral("WEBVTT\n\n00:00:00.000 --> 00:00:01.063\na\n"
                                                    "\n00:00:01.063 --> 00:00:02.063\nb\n");
        QTest::newRow("no cue") << TranscriptBlockList {} << QStringLiteral("WEBVTT\n");
        // Markup characters are escaped so that a reader shows the text as typed.
        QTest::newRow("markup characters")
            << TranscriptBlockList { block(0, 1, QStringLiteral("1<2 と a&b --> c")) }
            << QStringLiteral(
                   "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n1&lt;2 と a&amp;b --&gt; c\n");
    }
    void webVtt()
    {
        QFETCH(TranscriptBlockList, blocks);
        QFETCH(QString, vtt);
        QCOMPARE(subtitleCuesVTT(blocks), vtt);
    }

    void timestamps_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("srt");
        QTest::addColumn<QString>("vtt");
        QTest::newRow("zero") << 0.0 << QStringLiteral("00:00:00,000")
                              << QStringLiteral("00:00:00.000");
        QTest::newRow("negative") << -3.0 << QStringLiteral("00:00:00,000")
                                  << QStringLiteral("00:00:00.000");
        QTest::newRow("hours not capped")
            << 360000.5 << QStringLiteral("100:00:00,500") << QStringLiteral("100:00:00.500");
        QTest::newRow("minutes") << 3725.25 << QStringLiteral("01:02:05,250")
                                 << QStringLiteral("01:02:05.250");
    }
    void timestamps()
    {
        QFETCH(double, seconds);
        QFETCH(QString, srt);
        QFETCH(QString, vtt);
        QCOMPARE(srtTimestamp(seconds), srt);
        QCOMPARE(vttTimestamp(seconds), vtt);
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wrapped");
        const QString a15 = QString(15, QChar(u'あ'));
        QTest::newRow("22 stays") << QString(22, QChar(u'あ')) << QString(22, QChar(u'あ'));
        QTest::newRow("23 breaks in the middle")
            << QString(23, QChar(u'あ'))
            << QString(11, QChar(u'あ')) + QStringLiteral("\n") + QString(12, QChar(u'あ'));
        QTest::newRow("comma in the first six is no break")
            << QStringLiteral("ああああ、") + QString(25, QChar(u'い'))
            << QStringLiteral("ああああ、") + QString(10, QChar(u'い')) + QStringLiteral("\n")
                + QString(15, QChar(u'い'));
        QTest::newRow("break at the last character falls back")
            << QString(29, QChar(u'あ')) + QStringLiteral("。")
            << a15 + QStringLiteral("\n") + QString(14, QChar(u'あ')) + QStringLiteral("。");
        QTest::newRow("full-width question mark is no break")
            << QString(9, QChar(u'あ')) + QStringLiteral("？") + QString(20, QChar(u'い'))
            << QString(9, QChar(u'あ')) + QStringLiteral("？") + QString(5, QChar(u'い'))
                + QStringLiteral("\n") + QString(15, QChar(u'い'));
        QTest::newRow("break after punctuation, spaces trimmed")
            << QStringLiteral("今日はいい天気ですね。 明日は雨が降るそうです、傘を")
            << QStringLiteral("今日はいい天気ですね。\n明日は雨が降るそうです、傘を");
        QTest::newRow("emoji count as one character")
            << QString(12, QChar(u'あ')) + QStringLiteral("👨‍👩‍👧")
                + QString(10, QChar(u'い'))
            << QString(11, QChar(u'あ')) + QStringLiteral("\n")
                + QStringLiteral("あ👨‍👩‍👧") + QString(10, QChar(u'い'));
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(QString, wrapped);
        QCOMPARE(wrapCaptionLine(text, kCaptionLineLimit), wrapped);
    }

    void wrappingAtSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("short stays")
            << QStringLiteral("thank you so much") << QStringLiteral("thank you so much");
        QTest::newRow("the space nearest the middle")
            << QStringLiteral("thank you for having me on the show")
            << QStringLiteral("thank you for having\nme on the show");
        QTest::newRow("after a sentence mark from the seventh character")
            << QStringLiteral("Well, thank you. I am glad to be here today")
            << QStringLiteral("Well, thank you.\nI am glad to be here today");
        QTest::newRow("double spaces leave no space at a line end")
            << QStringLiteral("we talked about the  weather all morning")
            << QStringLiteral("we talked about the\nweather all morning");
        QTest::newRow("one long word is never cut")
            << QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis")
            << QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis");
    }
    void wrappingAtSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, wrapped);
        const QString out = wrapCaptionLine(text, kCaptionLineLimit);
        QCOMPARE(out, wrapped);
        // Every word whole, one space between words, none at a line's ends.
        QCOMPARE(
            out.split(QLatin1Char('\n')).join(QLatin1Char(' ')).simplified(), text.simplified());
        for (const QString& line : out.split(QLatin1Char('\n')))
            QCOMPARE(line, line.trimmed());
    }

    void writesIntoTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("new project")
            << QStringLiteral("New Project") << QStringLiteral("OrvantaStudio.srt");
        QTest::newRow("empty") << QString() << QStringLiteral("OrvantaStudio.srt");
        QTest::newRow("separators") << QStringLiteral("a/b") << QStringLiteral("a-b.srt");
        QTest::newRow("parent steps") << QStringLiteral("../../x") << QStringLiteral("..-..-x.srt");
        QTest::newRow("japanese") << QStringLiteral("第12回") << QStringLiteral("第12回.srt");
        // Past the file system's 255 bytes the name is cut, not refused.
        QTest::newRow("long japanese")
            << QString(100, QChar(0x3042)) << QString(74, QChar(0x3042)) + QStringLiteral(".srt");
        QTest::newRow("long latin") << QString(300, QLatin1Char('a'))
                                    << QString(223, QLatin1Char('a')) + QStringLiteral(".srt");
        QTest::newRow("emoji not split")
            << QStringLiteral("\U0001F3A4").repeated(60)
            << QStringLiteral("\U0001F3A4").repeated(55) + QStringLiteral(".srt");
    }
    void writesIntoTheTemporaryFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        const TranscriptBlockList first { block(0, 1, QStringLiteral("一回目")) };
        const QString path = writeSRTFile(first, name);
        QCOMPARE(QFileInfo(path).fileName(), fileName);
        QCOMPARE(QFileInfo(path).absolutePath(),
            QFileInfo(AppPaths::temporaryFolder()).absoluteFilePath());
        QCOMPARE(readAll(path), subtitleCuesSRT(first));
        // A second export replaces the first.
        const TranscriptBlockList second { block(0, 2, QStringLiteral("二回目")) };
        QCOMPARE(writeSRTFile(second, name), path);
        QCOMPARE(readAll(path), subtitleCuesSRT(second));
    }

    void unencodableTextIsRefused()
    {
        const QString path
            = writeSRTFile({ block(0, 1, QStringLiteral("old")) }, QStringLiteral("broken"));
        QString bad = QStringLiteral("text ");
        bad.append(QChar(0xD800)); // a lone surrogate
        try {
            writeSRTFile({ block(0, 1, bad) }, QStringLiteral("broken"));
            QFAIL("expected a failure");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Subtitle"));
            QCOMPARE(e.code(), 1);
            QCOMPARE(e.message(), QStringLiteral("字幕データを作れませんでした"));
        }
        QCOMPARE(readAll(path), subtitleCuesSRT({ block(0, 1, QStringLiteral("old")) }));
    }
};

QUILTRA_TEST_MAIN(SubtitlesTest)
#include "tst_Subtitles.moc"
