/*
 * Exercises theme choice, palette values, colour lookups, window styling and painted output. Tests
 * that need a current theme build a Defaults on a new settings path, put a ThemeManager over it
 * and switch with setThemeID. The colors:: calls, glass::scaledRadius and glass::paintCard take no
 * manager or theme argument, yet their results follow the latest setThemeID, so the current theme
 * is shared across the whole process. A test that uses them must therefore set its theme first.
 * AppTheme and ForestBackground are given their theme or size directly and can be checked without
 * a manager.
 */
#include "support/TestMain.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/AppTheme.h"
#include "ui/Backgrounds.h"
#include "ui/Glass.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

class ThemesTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Each call gives a different path and creates no file, so every test starts without stored
    // settings. The directory goes away together with the test object.
    QString settingsPath() const { return m_dir.filePath(AppPaths::newUuidString() + ".json"); }

private Q_SLOTS:
    void freshInstallIsGreenAndWritesNothing()
    {
        const QString path = settingsPath();
        Defaults defaults(path);
        ThemeManager manager(defaults);
        QCOMPARE(manager.themeID(), ThemeID::green);
        QVERIFY(!manager.hasPicked());
        // Building the manager and reading from it must not write the default back; the file
        // appears only after something has been set.
        QVERIFY(!QFile::exists(path));
    }

    void storedChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ThemeID>("expected");
        QTest::newRow("candy") << "candy" << ThemeID::candy;
        QTest::newRow("zorvai") << "zorvai" << ThemeID::zorvai;
        QTest::newRow("green") << "green" << ThemeID::green;
        // Matching is case-sensitive: "Candy" is not "candy", so it falls back to green just as an
        // empty or unknown string does.
        QTest::newRow("capitalised") << "Candy" << ThemeID::green;
        QTest::newRow("empty") << "" << ThemeID::green;
        QTest::newRow("unknown") << "blue" << ThemeID::green;
    }
    void storedChoice()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeID, expected);
        Defaults defaults(settingsPath());
        // Stored before the manager exists, so the value is already in place whenever the manager
        // reads it.
        defaults.setString("selectedThemeID", stored);
        ThemeManager manager(defaults);
        QCOMPARE(manager.themeID(), expected);
    }

    void assignmentPersistsAndAlwaysNotifies()
    {
        const QString path = settingsPath();
        Defaults defaults(path);
        ThemeManager manager(defaults);
        QSignalSpy spy(&manager, &ThemeManager::themeIDChanged);
        manager.setThemeID(ThemeID::candy);
        manager.setThemeID(ThemeID::candy);
        // The second call assigns the value already set and must still emit, so setThemeID cannot
        // return early on an unchanged theme.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(defaults.stringValue("selectedThemeID", {}), QStringLiteral("candy"));
        manager.setHasPicked(true);

        // Opens the same path while the first Defaults is still alive, so saving cannot be left to
        // its destructor.
        Defaults reread(path);
        ThemeManager again(reread);
        QCOMPARE(again.themeID(), ThemeID::candy);
        QVERIFY(again.hasPicked());
    }

    void rawValuesAndTexts()
    {
        QCOMPARE(themeid::allCases(),
                 (QList<ThemeID>{ThemeID::green, ThemeID::candy, ThemeID::zorvai}));
        QCOMPARE(themeid::fromRaw("zorvai"), std::optional<ThemeID>(ThemeID::zorvai));
        QVERIFY(!themeid::fromRaw("ZORVAI"));
        QCOMPARE(themeid::displayName(ThemeID::candy), QStringLiteral("CANDY"));
        QCOMPARE(themeid::tagline(ThemeID::green), QStringLiteral("深い森のクールな余白"));
    }

    void palettesHoldTheirValues()
    {
        const AppTheme g = AppTheme::green();
        QCOMPARE(g.accent, QColor("#298C5C"));
        QCOMPARE(g.bgMid, g.accentDeep);
        // QColor keeps alpha as an integer, so 0.06 does not come back exactly and needs a
        // tolerance.
        QVERIFY(qAbs(g.cardFill.alphaF() - 0.06) < 0.001);
        QCOMPARE(g.speakerPalette.first(), g.accentLight);
        const AppTheme c = AppTheme::candy();
        QCOMPARE(c.accentLight, c.accentDeep);
        // QColor::name() leaves alpha out, which is why the 0.55 opacity gets its own check.
        QCOMPARE(c.cardStroke.name(), QStringLiteral("#ff8fc1"));
        QVERIFY(qAbs(c.cardStroke.alphaF() - 0.55) < 0.001);
        const AppTheme z = AppTheme::zorvai();
        QCOMPARE(z.onAccent, z.bgTop);
        QCOMPARE(z.cornerScale, 0.35);
        QCOMPARE(AppTheme::forID(ThemeID::candy), AppTheme::candy());
        for (const AppTheme& t : {g, c, z})
            QCOMPARE(t.speakerPalette.size(), 4);
        // Candy differs from green everywhere but onAccent.
        QCOMPARE(c.onAccent, g.onAccent);
        QVERIFY(c.accent != g.accent && c.ink != g.ink && c.bgTop != g.bgTop
                && c.cornerScale != g.cornerScale && c.decor != g.decor);
    }

    // Order matters here. brandInfo keeps the colour of its first use, so that first call has to
    // happen under candy; a test that ran earlier in this process and read it under another theme
    // would change the value expected below. The other accessors are read again after each switch
    // and must change with it.
    void accessorsFollowTheCurrentTheme()
    {
        Defaults defaults(settingsPath());
        ThemeManager manager(defaults);
        manager.setThemeID(ThemeID::candy);
        // The info colour is fixed by its first use, whatever comes after.
        QCOMPARE(colors::brandInfo(), QColor("#FF3D93"));
        QCOMPARE(colors::themeInsetFill().name(), QStringLiteral("#4e4374"));
        QVERIFY(qAbs(colors::themeInsetFill().alphaF() - 0.07) < 0.001);
        QCOMPARE(colors::markerColor("manual"), QColor("#5A8FC4"));
        manager.setThemeID(ThemeID::green);
        QCOMPARE(colors::brandInfo(), QColor("#FF3D93"));
        QCOMPARE(colors::themeInsetFill().name(), QStringLiteral("#081710"));
        QVERIFY(qAbs(colors::themeInsetFill().alphaF() - 0.6) < 0.001);
        QCOMPARE(colors::markerColor("manual"), QColor("#6FADE6"));
        QCOMPARE(colors::markerColor("topic"), colors::brandLavender());
        QCOMPARE(glass::scaledRadius(20), 20.0);
        manager.setThemeID(ThemeID::zorvai);
        // Zorvai's cornerScale is 0.35, so 20 × 0.35 = 7, while green leaves 20 as it is.
        QCOMPARE(glass::scaledRadius(20), 7.0);
        QCOMPARE(colors::markerColor("manual"), QColor("#2E7D8F"));
    }

    void themeRootRestylesEveryOpenWindow()
    {
        Defaults defaults(settingsPath());
        // Declared before the windows, so it is destroyed after them and outlives whatever is
        // attached to them.
        ThemeManager manager(defaults);
        manager.setThemeID(ThemeID::green);
        QWidget first;
        QWidget second;
        auto* label = new QLabel("テスト", &second);
        new OrvantaThemeRoot(&first, manager);
        new OrvantaThemeRoot(&second, manager);
        // No theme change happens between creating the roots and this check, so a root must style
        // its window on construction. The label was there before its root and must pick up the
        // colours too.
        QCOMPARE(first.palette().color(QPalette::Highlight), QColor("#73C794"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor("#EAF5EE"));

        manager.setThemeID(ThemeID::zorvai);
        for (QWidget* w : {&first, &second}) {
            QCOMPARE(w->palette().color(QPalette::Highlight), QColor("#BE5A2E"));
            // families() returns the names that were requested, so this holds even on a machine
            // without the font.
            QCOMPARE(w->font().families().first(), QStringLiteral("Noto Serif CJK JP"));
        }
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor("#211A11"));
        manager.setThemeID(ThemeID::candy);
        QCOMPARE(second.palette().color(QPalette::Highlight), QColor("#D64A8C"));
        QCOMPARE(second.palette().color(QPalette::Window), QColor("#FFF7FB"));
    }

    // Glows may reach past the window. The first has radius 275 around x = 80, so it starts at x =
    // -195. The second is centred at y = 735, below the 700-high window, and only its upper part
    // shows, from y = 435 down.
    void forestGlowGeometry()
    {
        const auto glows = ForestBackground::decorGlows(AppTheme::green(), 1000, 700);
        QCOMPARE(glows.size(), 2);
        QCOMPARE(glows[0].centre, QPointF(80, 210));
        QCOMPARE(glows[0].diameter, 550.0);
        QCOMPARE(glows[1].centre, QPointF(650, 735));
        QCOMPARE(glows[1].diameter, 600.0);
    }

    void paperLinesEvery40PointsOnA640Window()
    {
        const QList<double> lines = ForestBackground::ruledLines(640);
        // Lines fall at 40, 80 and so on up to 600, which makes 600 / 40 = 15. Neither the top
        // edge at 0 nor the bottom edge at 640 gets one.
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), 40.0);
        QCOMPARE(lines.last(), 600.0);
    }

    void backgroundPaintsTheGradientOfEachTheme_data()
    {
        QTest::addColumn<ThemeID>("id");
        // Rows come from allCases, so a theme added there is painted and checked without touching
        // this test.
        for (ThemeID id : themeid::allCases())
            QTest::newRow(qPrintable(themeid::rawValue(id))) << id;
    }
    void backgroundPaintsTheGradientOfEachTheme()
    {
        QFETCH(ThemeID, id);
        const AppTheme t = AppTheme::forID(id);
        // A new QImage has uninitialised pixels, so the check below relies on paint covering the
        // corner.
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        ForestBackground::paint(p, image.rect(), t);
        // Painting has to be finished before the pixels are read.
        p.end();
        // The top-left corner is the first stop, barely touched by the decoration.
        const QColor corner = image.pixelColor(0, 0);
        QVERIFY2(qAbs(corner.red() - t.bgTop.red()) < 40 && qAbs(corner.green() - t.bgTop.green()) < 40,
                 qPrintable(corner.name()));
    }

    void zorvaiCardHasAHardOffsetShadow()
    {
        Defaults defaults(settingsPath());
        ThemeManager manager(defaults);
        manager.setThemeID(ThemeID::zorvai);
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        // The card covers x from 10 to 90 and the shadow shifts it by 4, to 94. Pixel 92 therefore
        // lies in the shadow strip, and 96 lies beyond it and must still be pure white, which a
        // blurred shadow would tint. Row 50 is at mid-height, away from the rounded corners.
        glass::paintCard(p, QRectF(10, 10, 80, 80), 20);
        p.end();
        // Right of the card, inside the 4-point offset: the ink-coloured shadow.
        QVERIFY(image.pixelColor(92, 50).red() < 250);
        QCOMPARE(image.pixelColor(96, 50), QColor(Qt::white));
        // Puts the shared current theme back to green so that zorvai does not carry over into
        // later code.
        manager.setThemeID(ThemeID::green);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QUILTRA_TEST_MAIN(ThemesTest)
#include "tst_Themes.moc"
