#include "support/TestMain.h"

#include "model/PhraseBreaker.h"
#include "ui/PhraseLabel.h"
#include "ui/TextStyle.h"

#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTextLayout>

namespace
{

// Where a line may end: after a phrase or at a space (between Latin words), counted
// in characters other than spaces, since lines drop the spaces they break at.
QSet<qsizetype> phraseEnds(const QString& text)
{
    QSet<qsizetype> ends;
    qsizetype at = 0;
    for (const QString& phrase : splitIntoPhrases(text)) {
        for (const QChar ch : phrase) {
            if (ch == QLatin1Char(' '))
                ends.insert(at);
            else
                ++at;
        }
        ends.insert(at);
    }
    return ends;
}

// Offsets where each line but the last ends, ignoring the spaces a line ends on.
QList<qsizetype> lineEnds(const QStringList& lines)
{
    QList<qsizetype> ends;
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        at += lines[i].size();
        ends.append(at);
    }
    return ends;
}

// The lines a plain QLabel would draw the text in at width.
QStringList characterWrapped(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

class PhraseLabelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wrappedLinesBreakOnlyBetweenPhrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        const QString studio = QStringLiteral("マイクごとの音量・EQ、BGM、無音の自動カット、AIのト"
                                              "ピック抽出。プロの工程をまるごとパソコンに。");
        const QString video = QStringLiteral(
            "パソコンのカメラや iPhone "
            "をワイヤレスカメラにして収録。縦型・横型の書き出しとテロップ焼き込みまで対応します。");
        const QString tracks = QStringLiteral("映像トラックがないため、動画を書き出せません。");
        for (int width : { 180, 230, 300, 420 }) {
            QTest::addRow("studio slide at %d", width) << studio << width;
            QTest::addRow("video slide at %d", width) << video << width;
        }
        for (int width : { 150, 200, 260 })
            QTest::addRow("error text at %d", width) << tracks << width;
    }

    void wrappedLinesBreakOnlyBetweenPhrases()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        PhraseLabel label(text);
        label.setFont(textFont(TextStyle::callout));
        label.setWordWrap(true);
        label.resize(width, label.heightForWidth(width));

        const QStringList lines = label.shownLines();
        QVERIFY2(lines.size() > 1, "the text should wrap at this width");
        QCOMPARE(
            lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
        const QSet<qsizetype> phrases = phraseEnds(text);
        const QStringList bare = [&] {
            QStringList out;
            for (const QString& line : lines)
                out.append(QString(line).remove(QLatin1Char(' ')));
            return out;
        }();
        for (qsizetype end : lineEnds(bare))
            QVERIFY2(phrases.contains(end), qPrintable(lines.join(QLatin1Char('|'))));
        // The label asks for as many lines as it draws.
        QVERIFY(label.heightForWidth(width) >= lines.size() * label.fontMetrics().lineSpacing());
        QCOMPARE(label.text(), text);
    }

    // The fault the label mends: plain wrapping splits a word somewhere in these.
    void plainWrappingWouldSplitAWord()
    {
        const QString text = QStringLiteral("マイクごとの音量・EQ、BGM、無音の自動カット、AIのトピ"
                                            "ック抽出。プロの工程をまるごとパソコンに。");
        const QFont font = textFont(TextStyle::callout);
        bool split = false;
        for (int width = 150; width <= 450 && !split; width += 10) {
            const QSet<qsizetype> phrases = phraseEnds(text);
            QStringList bare;
            for (const QString& line : characterWrapped(text, font, width))
                bare.append(QString(line).remove(QLatin1Char(' ')));
            for (qsizetype end : lineEnds(bare))
                split = split || !phrases.contains(end);
        }
        QVERIFY(split);
    }

    void minimumWidthHoldsTheLongestPhrase()
    {
        PhraseLabel label(QStringLiteral("利用規約とプライバシーポリシーに同意します"));
        label.setWordWrap(true);
        int longest = 0;
        for (const QString& phrase : splitIntoPhrases(label.text()))
            longest = std::max(longest, label.fontMetrics().horizontalAdvance(phrase));
        QVERIFY(label.minimumSizeHint().width() >= longest);
        QVERIFY(
            label.minimumSizeHint().width() < label.fontMetrics().horizontalAdvance(label.text()));
    }

    void latinTextAndSingleLinesStayPlainLabels()
    {
        PhraseLabel latin(QStringLiteral("A plain English sentence that wraps."));
        latin.setWordWrap(true);
        QLabel plain(latin.text());
        plain.setWordWrap(true);
        QCOMPARE(latin.sizeHint(), plain.sizeHint());
        QCOMPARE(latin.heightForWidth(120), plain.heightForWidth(120));

        PhraseLabel single(QStringLiteral("下書きはありません"));
        QLabel same(single.text());
        QCOMPARE(single.sizeHint(), same.sizeHint());
    }

    // The tour's trash emoji has no glyph in the fonts here: the label draws the trash
    // symbol in its place, in the text's colour, where the emoji's box would be.
    void aMissingEmojiIsDrawnAsItsSymbol()
    {
        const QString before = QStringLiteral("この");
        const QString after
            = QStringLiteral("ゴミ箱アイコンをタップすると、不要なくだりをカットできます。");
        PhraseLabel emoji(before + QStringLiteral("\U0001F5D1") + after);
        PhraseLabel slot(before + QChar(0x3000) + after);
        for (PhraseLabel* label : { &emoji, &slot }) {
            label->setWordWrap(true);
            label->setFont(textFont(TextStyle::subheadline));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Window, Qt::black);
            label->setPalette(palette);
            label->setAutoFillBackground(true);
            label->resize(220, label->heightForWidth(220));
        }
        const QImage withSymbol = emoji.grab().toImage();
        const QImage blank = slot.grab().toImage();
        QCOMPARE(withSymbol.size(), blank.size());
        // Only the slot after "この" differs: the symbol, nothing else moved.
        const QFontMetrics metrics(emoji.font());
        const int from = metrics.horizontalAdvance(before);
        const int to = from + metrics.horizontalAdvance(QChar(0x3000));
        int inked = 0;
        for (int y = 0; y < withSymbol.height(); ++y) {
            for (int x = 0; x < withSymbol.width(); ++x) {
                if (withSymbol.pixel(x, y) == blank.pixel(x, y))
                    continue;
                QVERIFY2(x >= from - 1 && x <= to + 1 && y < metrics.lineSpacing() + 2,
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                ++inked;
            }
        }
        QVERIFY(inked > 20);
        const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            emoji.grab().save(dir + QStringLiteral("/tour-trash-symbol.png"));
    }
};

QUILTRA_TEST_MAIN(PhraseLabelTest)
#include "tst_PhraseLabel.moc"
