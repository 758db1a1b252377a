/*
 * Checks the JSON form of TelopStyle and TopicTitleStyle and the questions a style answers about
 * how it must be drawn. Reading tests pair a JSON text with a check function, then write the
 * result and read it again to see that nothing is lost. Failure tests expect an error that names
 * the key at fault. Both types also accept an older form: a style can derive textReveal from
 * animation, and a title can take position and fontScale from its top level. Writing produces the
 * newer fields, so older input is converted once it is saved.
 */
#include "model/TelopStyle.h"
#include "model/TopicTitleStyle.h"

#include "support/TestMain.h"

#include <QJsonDocument>

#include <functional>

namespace
{

QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonObject obj = QJsonDocument::fromJson(text, &error).object();
    // Without this stop a broken text would become an empty object, which reads as the default
    // style and could let a test pass wrongly.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text.constData());
    return obj;
}

using StyleCheck = std::function<bool(const TelopStyle&)>;
using TitleCheck = std::function<bool(const TopicTitleStyle&)>;

} // namespace

// Lets the check functions travel as test data columns. The aliases name std::function types, and
// the macros must stand outside the namespace.
Q_DECLARE_METATYPE(StyleCheck)
Q_DECLARE_METATYPE(TitleCheck)

class TestTelopStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<StyleCheck>("check");

        QTest::newRow("empty gives the default style") << QByteArray(
            "{}") << StyleCheck([](const TelopStyle& s) { return s == TelopStyle(); });
        // Null counts the same as an absent key, for plain fields, enums and the optional image
        // name alike.
        QTest::newRow("nulls give defaults")
            << QByteArray(R"({"presetID":null,"fontScale":null,"band":null,"bandImageName":null})")
            << StyleCheck([](const TelopStyle& s) { return s == TelopStyle(); });
        QTest::newRow("whole number reads as double")
            << QByteArray(R"({"fontScale":1})")
            << StyleCheck([](const TelopStyle& s) { return s.fontScale == 1.0; });
        // An absent textReveal is derived from the older animation field: slideUp becomes RiseUp,
        // while pop and fade keep their names. The animation value itself is kept as read.
        QTest::newRow("slideUp derives riseUp") << QByteArray(
            R"({"animation":"slideUp"})") << StyleCheck([](const TelopStyle& s) {
            return s.animation == CaptionAnimation::SlideUp && s.textReveal == TextReveal::RiseUp;
        });
        QTest::newRow("pop derives pop")
            << QByteArray(R"({"animation":"pop"})")
            << StyleCheck([](const TelopStyle& s) { return s.textReveal == TextReveal::Pop; });
        QTest::newRow("fade derives fade")
            << QByteArray(R"({"animation":"fade"})")
            << StyleCheck([](const TelopStyle& s) { return s.textReveal == TextReveal::Fade; });
        // A written "none" is a real choice. Reading must tell it apart from an absent key, or
        // this style would start to move.
        QTest::newRow("present textReveal wins")
            << QByteArray(R"({"animation":"slideUp","textReveal":"none"})")
            << StyleCheck([](const TelopStyle& s) {
                   return s.animation == CaptionAnimation::SlideUp
                       && s.textReveal == TextReveal::None;
               });
        // Null isn't a choice, so the reveal is derived as if the key were absent.
        QTest::newRow("null textReveal derives")
            << QByteArray(R"({"animation":"fade","textReveal":null})")
            << StyleCheck([](const TelopStyle& s) { return s.textReveal == TextReveal::Fade; });
        // An optional without a value never equals a QString, so this check passes only if the
        // name is set.
        QTest::newRow("empty band image name is set")
            << QByteArray(R"({"bandImageName":""})")
            << StyleCheck([](const TelopStyle& s) { return s.bandImageName == QString(); });
        // Reading doesn't force numbers into a range, so code that uses a style can meet values
        // such as an opacity of 7.
        QTest::newRow("values kept unclamped")
            << QByteArray(R"({"posX":-3,"bandOpacity":7,"outlineWidth":0})")
            << StyleCheck([](const TelopStyle& s) {
                   return s.posX == -3 && s.bandOpacity == 7 && s.outlineWidth == 0;
               });
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"shadow":true})")
            << StyleCheck([](const TelopStyle& s) { return s == TelopStyle(); });
    }

    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(StyleCheck, check);
        const TelopStyle style = TelopStyle::fromJson(parse(json));
        QVERIFY(check(style));
        // Derived values must survive too: {"animation":"fade"} is written with textReveal "fade",
        // and the second read takes that value directly.
        QCOMPARE(TelopStyle::fromJson(style.toJson()), style);
    }

    // The second column is the key that the error must report, not just a label for the row.
    void readingFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");

        QTest::newRow("unknown position") << QByteArray(R"({"position":"middle"})") << "position";
        QTest::newRow("unknown reveal") << QByteArray(R"({"textReveal":"slide"})") << "textReveal";
        // Enum texts are matched with their case, so "Solid" is refused where "solid" is valid.
        QTest::newRow("capitalised band") << QByteArray(R"({"band":"Solid"})") << "band";
        QTest::newRow("unknown animation") << QByteArray(R"({"animation":"spin"})") << "animation";
        QTest::newRow("unknown band reveal")
            << QByteArray(R"({"bandReveal":"drop"})") << "bandReveal";
        QTest::newRow("font scale as text") << QByteArray(R"({"fontScale":"0.05"})") << "fontScale";
        // Types aren't converted: 1 is no bool, although a whole number is accepted where a double
        // is expected.
        QTest::newRow("bold as number") << QByteArray(R"({"bold":1})") << "bold";
        QTest::newRow("colour as number")
            << QByteArray(R"({"textColorHex":16777215})") << "textColorHex";
        // The image name may be absent or null, but when a value is given it must be text.
        QTest::newRow("band image as bool")
            << QByteArray(R"({"bandImageName":false})") << "bandImageName";
        QTest::newRow("preset id as object") << QByteArray(R"({"presetID":{}})") << "presetID";
    }

    void readingFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        try {
            TelopStyle::fromJson(parse(json));
            // Reached only if no error was thrown. Another type of exception isn't caught here and
            // would fail the test as well.
            QFAIL("reading should fail");
        } catch (const DecodingError& e) {
            QCOMPARE(e.key(), key);
        }
    }

    void writingGivesEveryKey()
    {
        const QJsonObject written = TelopStyle().toJson();
        // A default style writes its 30 keys even where the values are defaults. The image name is
        // the exception and appears only when set, which makes 31 below. A new field has to raise
        // both counts.
        QCOMPARE(written.size(), 30);
        QVERIFY(!written.contains(QStringLiteral("bandImageName")));
        QCOMPARE(written.value(QStringLiteral("textReveal")).toString(), QStringLiteral("none"));
        QCOMPARE(written.value(QStringLiteral("animation")).toString(), QStringLiteral("none"));
        QCOMPARE(
            written.value(QStringLiteral("bandReveal")).toString(), QStringLiteral("withText"));

        // Both fields are written after deriving, so a reader of either the older or the newer one
        // finds its value.
        const QJsonObject derived
            = TelopStyle::fromJson(parse(R"({"animation":"slideUp"})")).toJson();
        QCOMPARE(derived.value(QStringLiteral("animation")).toString(), QStringLiteral("slideUp"));
        QCOMPARE(derived.value(QStringLiteral("textReveal")).toString(), QStringLiteral("riseUp"));

        TelopStyle withImage;
        // emplace() without arguments stores an empty name, which is still a value and so gets its
        // key.
        withImage.bandImageName.emplace();
        QCOMPARE(withImage.toJson().size(), 31);
    }

    // JSON has no NaN, and QJsonDocument writes such a number as null. Null reads back as the
    // default, so without this error the position would change silently on saving.
    void writingRefusesNonFiniteNumbers()
    {
        TelopStyle s;
        s.posY = qQNaN();
        try {
            s.toJson();
            QFAIL("writing should fail");
        } catch (const EncodingError& e) {
            QCOMPARE(e.key(), QStringLiteral("posY"));
        }
    }

    void equalityComparesEveryField()
    {
        TelopStyle withImage;
        // An empty name and no name are different styles, matching the way they are read and
        // written.
        withImage.bandImageName.emplace();
        QVERIFY(!(withImage == TelopStyle()));
        // Only bandPadV is changed, so the comparison fails if equality leaves that field out.
        TelopStyle padded;
        padded.bandPadV = 0.35;
        QVERIFY(!(padded == TelopStyle()));
    }

    // The three flags are the expected answers of isAnimated(), needsSeparateBand() and
    // needsCompositor(). In these rows a separate band always comes with animation, and animation
    // always with the compositor, but not the other way round.
    void predicates_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("separateBand");
        QTest::addColumn<bool>("compositor");

        QTest::newRow("default") << QByteArray("{}") << false << false << false;
        // The fade reaches the style through the derived textReveal. It animates the text without
        // splitting off the band.
        QTest::newRow("fade from older animation")
            << QByteArray(R"({"animation":"fade"})") << true << false << true;
        QTest::newRow("typewriter")
            << QByteArray(R"({"textReveal":"typewriter"})") << true << true << true;
        QTest::newRow("kinetic") << QByteArray(R"({"textReveal":"kinetic"})") << true << true
                                 << true;
        QTest::newRow("band wipe")
            << QByteArray(R"({"bandReveal":"wipe"})") << true << true << true;
        // A lead delay counts only beyond 0.001, so this value is still treated as zero and 0.0011
        // in the next row is not.
        QTest::newRow("band lead 0.001")
            << QByteArray(R"({"bandLeadDelay":0.001})") << false << false << false;
        QTest::newRow("band lead 0.0011")
            << QByteArray(R"({"bandLeadDelay":0.0011})") << true << true << true;
        // The sign doesn't matter: a delay of -0.5 has a size of 0.5, well over the limit, and
        // separates the band like a positive one.
        QTest::newRow("band lead -0.5")
            << QByteArray(R"({"bandLeadDelay":-0.5})") << true << true << true;
        // Karaoke needs the compositor for its motion, yet text and band can stay together.
        QTest::newRow("karaoke alone")
            << QByteArray(R"({"karaoke":true})") << true << false << true;
        QTest::newRow("idle wiggle alone")
            << QByteArray(R"({"idleWiggle":true})") << true << false << true;
        // A still style can need the compositor too. Having an image name is enough, even an empty
        // one.
        QTest::newRow("empty band image")
            << QByteArray(R"({"bandImageName":""})") << false << false << true;
    }

    void predicates()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, animated);
        QFETCH(bool, separateBand);
        QFETCH(bool, compositor);
        // The style is read from JSON instead of being filled in by hand, so the answers include
        // what reading derives.
        const TelopStyle s = TelopStyle::fromJson(parse(json));
        QCOMPARE(s.isAnimated(), animated);
        QCOMPARE(s.needsSeparateBand(), separateBand);
        QCOMPARE(s.needsCompositor(), compositor);
    }

    void textRevealOrderAndAnimation()
    {
        // The list of cases has None first and Kinetic last. A new reveal changes the count, and
        // the loop then expects it to be animated.
        const QList<TextReveal> all = enumCases<TextReveal>();
        QCOMPARE(all.size(), 8);
        QCOMPARE(all.first(), TextReveal::None);
        QCOMPARE(all.last(), TextReveal::Kinetic);
        for (TextReveal r : all)
            QCOMPARE(isAnimated(r), r != TextReveal::None);
        QCOMPARE(enumText(BandReveal::SlideIn), QStringLiteral("slideIn"));
        QCOMPARE(enumCases<EmphasisMotion>(),
            (QList { EmphasisMotion::None, EmphasisMotion::Pulse, EmphasisMotion::Bounce }));
    }

    void topicReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<TitleCheck>("check");

        // A title has its own defaults, which differ from those of a caption: the preset id is
        // "topic", the font scale 0.05 instead of 0.048, and the band is solid without a stroke.
        QTest::newRow("empty gives the default title") << QByteArray(
            "{}") << TitleCheck([](const TopicTitleStyle& t) {
            const TelopStyle& s = t.style;
            return t == TopicTitleStyle() && !t.enabled && t.holdSeconds == 3.5 && !t.alwaysOn
                && s.presetID == QStringLiteral("topic") && s.position == TelopStyle::Position::Top
                && s.fontScale == 0.05 && s.band == TelopStyle::Band::Solid && s.bandOpacity == 0.72
                && !s.stroke && s.enabled && s.textColorHex == QStringLiteral("#FFFFFF")
                && s.bandColorHex == QStringLiteral("#0A140F");
        });
        // Without a style object, the older top-level keys are laid over defaultStyle(), so fields
        // they don't mention keep the title defaults.
        QTest::newRow("older keys without style")
            << QByteArray(R"({"enabled":true,"position":"bottom","fontScale":0.07})")
            << TitleCheck([](const TopicTitleStyle& t) {
                   TelopStyle expected = TopicTitleStyle::defaultStyle();
                   expected.position = TelopStyle::Position::Bottom;
                   expected.fontScale = 0.07;
                   return t.enabled && t.style == expected;
               });
        // A null style counts as absent, so the older keys are still used.
        QTest::newRow("null style reads older keys") << QByteArray(
            R"({"style":null,"position":"center"})") << TitleCheck([](const TopicTitleStyle& t) {
            return t.style.position == TelopStyle::Position::Center
                && t.style.presetID == QStringLiteral("topic");
        });
        // Once a style object is present the older keys are ignored, even for fields it leaves
        // out. The font scale is therefore the caption default 0.048, neither the 0.09 given
        // beside it nor the title's 0.05.
        QTest::newRow("style wins over older keys")
            << QByteArray(R"({"style":{"position":"center"},"position":"bottom","fontScale":0.09})")
            << TitleCheck([](const TopicTitleStyle& t) {
                   return t.style.position == TelopStyle::Position::Center
                       && t.style.fontScale == 0.048;
               });
        // Even an empty style object is read as a caption style, so its preset id is "classic" and
        // not "topic". Leaving the key out and writing {} give different titles.
        QTest::newRow("empty style takes caption defaults")
            << QByteArray(R"({"style":{}})")
            << TitleCheck([](const TopicTitleStyle& t) { return t.style == TelopStyle(); });
        QTest::newRow("every field")
            << QByteArray(R"({"enabled":true,"holdSeconds":5,"alwaysOn":true})")
            << TitleCheck([](const TopicTitleStyle& t) {
                   return t.enabled && t.holdSeconds == 5 && t.alwaysOn;
               });
    }

    void topicReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(TitleCheck, check);
        const TopicTitleStyle title = TopicTitleStyle::fromJson(parse(json));
        QVERIFY(check(title));
        // A title read from older keys is written with a style object, and that second form must
        // read as the same title.
        QCOMPARE(TopicTitleStyle::fromJson(title.toJson()), title);
    }

    void topicReadingFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");

        // With no style object the older keys are checked as strictly as the newer ones, and the
        // error names them directly.
        QTest::newRow("older position unknown")
            << QByteArray(R"({"position":"middle"})") << "position";
        QTest::newRow("older font scale as text")
            << QByteArray(R"({"fontScale":"big"})") << "fontScale";
        QTest::newRow("style not an object") << QByteArray(R"({"style":"classic"})") << "style";
        // The error names the inner key "fontScale" alone, not "style" or a path through it.
        QTest::newRow("failure inside style")
            << QByteArray(R"({"style":{"fontScale":"big"}})") << "fontScale";
        QTest::newRow("hold as text") << QByteArray(R"({"holdSeconds":"3"})") << "holdSeconds";
        QTest::newRow("enabled as number") << QByteArray(R"({"enabled":0})") << "enabled";
    }

    void topicReadingFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        try {
            TopicTitleStyle::fromJson(parse(json));
            QFAIL("reading should fail");
        } catch (const DecodingError& e) {
            QCOMPARE(e.key(), key);
        }
    }

    void topicWritingDropsOlderKeys()
    {
        const QJsonObject written = TopicTitleStyle::fromJson(
            parse(R"({"enabled":true,"position":"bottom","fontScale":0.07})"))
                                        .toJson();
        // QJsonObject returns its keys in sorted order, so the expected list is alphabetical. The
        // older position and fontScale must be gone from the top level.
        QCOMPARE(written.keys(),
            (QStringList { QStringLiteral("alwaysOn"), QStringLiteral("enabled"),
                QStringLiteral("holdSeconds"), QStringLiteral("style") }));
        // The older values aren't lost but move into the style object, where the next read finds
        // them.
        const QJsonObject style = written.value(QStringLiteral("style")).toObject();
        QCOMPARE(style.value(QStringLiteral("position")).toString(), QStringLiteral("bottom"));
        QCOMPARE(style.value(QStringLiteral("fontScale")).toDouble(), 0.07);
    }
};

QUILTRA_TEST_MAIN(TestTelopStyle)
#include "tst_TelopStyle.moc"
