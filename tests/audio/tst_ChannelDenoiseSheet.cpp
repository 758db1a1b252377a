/*
 * Drives the noise reduction sheet as a user would, by clicking its segments and buttons, then
 * checks the amounts it reports and hands to the apply callback. An amount is a free number while
 * a picker offers four fixed steps, so several tests watch the difference between what is shown
 * and what is returned. The rest cover when applying is allowed, how an open sheet follows a theme
 * change, its width with a long name, and the busy state.
 */
#include "audio/ChannelDenoiseSheet.h"
#include "ui/SegmentedControl.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdlib>

class TestChannelDenoiseSheet : public QObject
{
    Q_OBJECT
private:
    // Buttons without an accessor are found by their whole visible text, so rewording one in the
    // sheet means changing the string here too.
    static QPushButton* button(QWidget& sheet, const QString& text)
    {
        for (auto* b : sheet.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

private Q_SLOTS:
    void nearestStep_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("step");
        // The steps are 0, 0.35, 0.55 and 0.8, at picker indexes 0 to 3. 0.5 is 0.05 from 0.55 and
        // 0.15 from 0.35, while 0.45 lies 0.10 from both and goes down. Values outside the table
        // end at its nearest end.
        QTest::newRow("between steps") << 0.5 << 0.55;
        QTest::newRow("tie goes to the earlier step") << 0.45 << 0.35;
        QTest::newRow("above the table") << 3.0 << 0.8;
        QTest::newRow("negative") << -1.0 << 0.0;
    }
    void nearestStep()
    {
        QFETCH(double, amount);
        QFETCH(double, step);
        QCOMPARE(ChannelDenoiseSheet::nearestStep(amount), step);
        // An empty table has no step to choose and gives 0.
        QCOMPARE(ChannelDenoiseSheet::nearestStep(amount, {}), 0.0);
    }

    void untouchedAmountsGoBackUnchanged()
    {
        QList<QList<double>> applied;
        ChannelDenoiseSheet sheet(
            { QStringLiteral("Mic 1"), QStringLiteral("Mic 2"), QStringLiteral("Mic 3") },
            { 0.5, 0.45 }, false, [&](const QList<double>& a) { applied.append(a); });
        sheet.show();
        // The pickers show the nearest steps, 0.55 for 0.5 and 0.35 for 0.45. The third channel
        // has no amount and shows the first step.
        QCOMPARE(sheet.picker(0)->currentIndex(), 2);
        QCOMPARE(sheet.picker(1)->currentIndex(), 1);
        QCOMPARE(sheet.picker(2)->currentIndex(), 0);
        // A row without an amount changes nothing.
        QTest::mouseClick(sheet.picker(2)->segment(3), Qt::LeftButton);
        // Still 0.5 and 0.45, not the steps shown: opening the sheet must not round stored
        // amounts. The click on the third row neither lengthened the list nor moved its picker.
        QCOMPARE(sheet.amounts(), (QList<double> { 0.5, 0.45 }));
        QCOMPARE(sheet.picker(2)->currentIndex(), 0);
        QTest::mouseClick(sheet.picker(1)->segment(3), Qt::LeftButton);
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        // Only the clicked row takes its step, 0.8; the other keeps 0.5. The callback ran once and
        // the sheet closed.
        QCOMPARE(applied, (QList<QList<double>> { { 0.5, 0.8 } }));
        QVERIFY(!sheet.isVisible());
    }

    void applyNeedsSomeReduction()
    {
        QList<QList<double>> applied;
        ChannelDenoiseSheet sheet({ QStringLiteral("L"), QStringLiteral("R") }, { 0, 0 }, false,
            [&](const QList<double>& a) { applied.append(a); });
        sheet.show();
        // With all amounts at 0 there is nothing to apply. The button follows the amounts both
        // ways, as the clicks below switch it on, off and on again.
        QVERIFY(!sheet.applyButton()->isEnabled());
        QTest::mouseClick(sheet.picker(0)->segment(1), Qt::LeftButton);
        QVERIFY(sheet.applyButton()->isEnabled());
        QTest::mouseClick(button(sheet, QStringLiteral("全部「なし」にする")), Qt::LeftButton);
        QVERIFY(!sheet.applyButton()->isEnabled());
        QTest::mouseClick(button(sheet, QStringLiteral("全部「中」にする")), Qt::LeftButton);
        QCOMPARE(sheet.picker(1)->currentIndex(), 2);
        QTest::mouseClick(button(sheet, QStringLiteral("キャンセル")), Qt::LeftButton);
        // Both rows stood at 0.55 when the sheet was cancelled, so an empty list shows that
        // cancelling drops real changes.
        QVERIFY(applied.isEmpty());

        ChannelDenoiseSheet again({ QStringLiteral("L") }, { 0.35 }, false, {});
        QTest::mouseClick(button(again, QStringLiteral("全部「中」にする")), Qt::LeftButton);
        // Setting all rows counts as a choice, so unlike an untouched row this one gives up its
        // 0.35 for the step's exact 0.55.
        QCOMPARE(again.amounts(), QList<double> { 0.55 });
        ChannelDenoiseSheet none({}, {}, false, {});
        QVERIFY(!none.applyButton()->isEnabled());
    }

    // Another theme picked while the sheet is open: the two buttons' symbols take the
    // new ink (the dark theme's pale ink vanished on a light one).
    void anotherThemeTintsTheSymbols_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeTintsTheSymbols()
    {
        QFETCH(ThemeID, theme);
        QTemporaryDir dir;
        // The theme choice is given a settings path in the temporary folder, apart from any real
        // settings.
        Defaults defaults(dir.filePath(QStringLiteral("d.json")));
        ThemeManager themes(defaults);
        // What the application does with every theme change.
        const auto pick = [&](ThemeID id) {
            themes.setThemeID(id);
            QApplication::setPalette(OrvantaThemeRoot::paletteFor(themes.theme()));
        };
        pick(ThemeID::green);
        ChannelDenoiseSheet sheet(
            { QStringLiteral("L"), QStringLiteral("R") }, { 0.55, 0 }, false, {});
        sheet.show();
        // The colour of the symbol's most opaque pixel.
        const auto tint = [&](const QString& text) {
            // Edge pixels of a symbol are partly transparent, so the most opaque one comes closest
            // to the ink itself. An icon with nothing drawn leaves the fully transparent black
            // start value.
            const QImage image = button(sheet, text)->icon().pixmap(16).toImage();
            QColor best(0, 0, 0, 0);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() > best.alpha())
                        best = image.pixelColor(x, y);
            return best;
        };
        // Three steps of slack per colour channel absorb the rounding of partly transparent
        // pixels.
        const auto near = [](const QColor& c, const QColor& ink) {
            return std::abs(c.red() - ink.red()) <= 3 && std::abs(c.green() - ink.green()) <= 3
                && std::abs(c.blue() - ink.blue()) <= 3;
        };
        const QString medium = QStringLiteral("全部「中」にする");
        const QString none = QStringLiteral("全部「なし」にする");
        QVERIFY(near(tint(medium), AppTheme::forID(ThemeID::green).ink));
        pick(theme);
        // QTRY_VERIFY runs the event loop until the check holds or time runs out, so a redraw that
        // arrives through an event is still seen. The second button is checked after that wait and
        // needs none of its own.
        QTRY_VERIFY(near(tint(medium), AppTheme::forID(theme).ink));
        QVERIFY(near(tint(none), AppTheme::forID(theme).ink));
        // The palette belongs to the whole application, so what runs next starts from green and
        // not from the theme just tried.
        pick(ThemeID::green);
    }

    // A channel named at length keeps the sheet to a size a screen holds: it grew as
    // wide as the name (about 1,850 px for 130 Japanese characters).
    void aLongChannelNameDoesNotWidenTheSheet()
    {
        // Eleven characters twelve times, 132 in all.
        const QString longName = QStringLiteral("とても長いチャンネル名").repeated(12);
        ChannelDenoiseSheet sheet({ longName, QStringLiteral("R") }, { 0.55, 0 }, false, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY2(sheet.width() <= 700, qPrintable(QString::number(sheet.width())));
        QLabel* name = nullptr;
        // Matching the start of the text works because shortening cuts the end and puts an
        // ellipsis there, as checked next.
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("とても長い")))
                name = label;
        QVERIFY(name);
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        // The label must be wide enough for the shortened text, or that would be cut off a second
        // time.
        QVERIFY(name->width() >= name->fontMetrics().horizontalAdvance(name->text()));
        // The sheet still hands the amounts back by position.
        QCOMPARE(sheet.picker(0)->currentIndex(), 2);
    }

    void busyShowsProgressAndRefuses()
    {
        // An amount of 0.8 would normally allow applying, so the disabled button is due to the
        // busy flag. The sheet is shown first because a child of a hidden window does not count as
        // visible.
        ChannelDenoiseSheet sheet({ QStringLiteral("L") }, { 0.8 }, true, {});
        sheet.show();
        QVERIFY(!sheet.applyButton()->isEnabled());
        QVERIFY(sheet.applyButton()->text().isEmpty());
        QVERIFY(sheet.findChild<QProgressBar*>()->isVisible());
    }
};

QUILTRA_TEST_MAIN(TestChannelDenoiseSheet)
#include "tst_ChannelDenoiseSheet.moc"
