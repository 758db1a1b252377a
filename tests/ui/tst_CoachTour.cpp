#include "support/TestMain.h"

#include "platform/Defaults.h"
#include "ui/CoachMarkOverlay.h"
#include "ui/CoachTourController.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QList<TourStep> steps(int n)
{
    QList<TourStep> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("step%1").arg(i), QStringLiteral("タイトル%1").arg(i),
                    QStringLiteral("説明"), false, {}, {}, {}});
    return out;
}

using colors::contrastRatio;

} // namespace

class CoachTourTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyTourDoesNothing()
    {
        CoachTourController c;
        int calls = 0;
        c.start({}, [&](bool) { ++calls; });
        QVERIFY(!c.isActive());
        c.advance();
        c.end(true);
        QCOMPARE(calls, 0);
    }

    void finishCallbackRunsOnceWithHowItEnded_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("expected");
        QTest::newRow("advanced past the last") << "advance" << false;
        QTest::newRow("skipped") << "skip" << false;
        QTest::newRow("switched off") << "suppress" << true;
    }
    void finishCallbackRunsOnceWithHowItEnded()
    {
        QFETCH(QString, ending);
        QFETCH(bool, expected);
        CoachTourController c;
        QList<bool> calls;
        c.start(steps(2), [&](bool s) { calls.append(s); });
        if (ending == "advance") {
            c.advance();
            QCOMPARE(c.index(), 1);
            QVERIFY(c.isLastStep());
            c.advance();
        } else {
            c.end(ending == "suppress");
        }
        c.advance();
        c.end(true);
        QCOMPARE(calls, QList<bool>{expected});
        QVERIFY(!c.isActive());
        QVERIFY(!c.currentStep());
    }

    void restartDropsTheOldCallback()
    {
        CoachTourController c;
        int first = 0, second = 0;
        c.start(steps(3), [&](bool) { ++first; });
        c.advance();
        c.start(steps(1), [&](bool) { ++second; });
        QCOMPARE(c.index(), 0);
        c.advance();
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    void cardPlacement_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("spot");
        QTest::addColumn<bool>("script");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("no spotlight") << QSizeF(800, 600) << QRectF() << false << QPointF(400, 300);
        QTest::newRow("upper half: below") << QSizeF(800, 600) << QRectF(380, 50, 40, 40) << false
                                           << QPointF(400, 90 + 90 + 16);
        QTest::newRow("middle: above") << QSizeF(800, 600) << QRectF(380, 280, 40, 40) << false
                                       << QPointF(400, 280 - 90 - 16);
        QTest::newRow("left edge clamped") << QSizeF(800, 600) << QRectF(0, 500, 20, 20) << true
                                           << QPointF(196, 500 - 190 - 16);
        QTest::newRow("narrow window") << QSizeF(300, 600) << QRectF(250, 50, 20, 20) << false
                                       << QPointF(150, 70 + 90 + 16);
        QTest::newRow("low window keeps the lower bound") << QSizeF(800, 150) << QRectF(380, 10, 40, 20)
                                                          << false << QPointF(400, 150 - 90 - 12);
    }
    void cardPlacement()
    {
        QFETCH(QSizeF, window);
        QFETCH(QRectF, spot);
        QFETCH(bool, script);
        QFETCH(QPointF, expected);
        const std::optional<QRectF> spotlight = spot.isNull() ? std::nullopt : std::optional<QRectF>(spot);
        QCOMPARE(CoachMarkOverlay::cardCenter(window.width(), window.height(), spotlight, script), expected);
    }

    void narrowWindowCardWidth() { QCOMPARE(CoachMarkOverlay::cardWidth(300), 268.0); }

    void overlayShowsCounterAndButtons()
    {
        QWidget host;
        host.resize(800, 600);
        CoachTourController c;
        TourAnchors anchors;
        CoachMarkOverlay overlay(c, anchors, &host);
        host.show();
        QVERIFY(!overlay.isVisible());
        QList<TourStep> s = steps(3);
        s[2].waitsForAction = false;
        c.start(s, {});
        QCOMPARE(overlay.counterText(), QStringLiteral("1 / 3"));
        QCOMPARE(overlay.forwardButton()->text(), QStringLiteral("次へ"));
        QTest::mouseClick(overlay.forwardButton(), Qt::LeftButton);
        QTest::mouseClick(overlay.forwardButton(), Qt::LeftButton);
        QCOMPARE(overlay.counterText(), QStringLiteral("3 / 3"));
        QCOMPARE(overlay.forwardButton()->text(), QStringLiteral("はじめる"));

        QList<TourStep> waiting = steps(1);
        waiting[0].waitsForAction = true;
        c.start(waiting, {});
        QCOMPARE(overlay.forwardButton()->text(), QStringLiteral("とばす"));
        QCOMPARE(overlay.counterText(), QStringLiteral("1 / 1"));
        QTest::mouseClick(overlay.forwardButton(), Qt::LeftButton);
        QVERIFY(!c.isActive());
        QVERIFY(!overlay.isVisible());
        QVERIFY(!overlay.card()->isVisible());
    }

    // The forward button's label stands out from the button in every theme (in two of
    // them the deep accent is nearly the bright one).
    void forwardButtonReadsInEveryTheme_data()
    {
        QTest::addColumn<int>("theme");
        for (ThemeID theme : themeid::allCases())
            QTest::newRow(qPrintable(themeid::rawValue(theme))) << int(theme);
    }
    void forwardButtonReadsInEveryTheme()
    {
        QFETCH(int, theme);
        Defaults defaults;
        ThemeManager themes(defaults);
        themes.setThemeID(ThemeID(theme));
        QWidget host;
        host.resize(800, 600);
        CoachTourController c;
        TourAnchors anchors;
        CoachMarkOverlay overlay(c, anchors, &host);
        host.show();
        c.start(steps(2), {});
        const QImage button = overlay.forwardButton()->grab().toImage();
        const QColor fill = button.pixelColor(button.width() / 2, 2);
        double best = 1;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x)
                best = std::max(best, contrastRatio(fill, button.pixelColor(x, y)));
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
        themes.setThemeID(ThemeID::green);
    }

    // A theme picked in another window while the tour is up reaches the card.
    void cardTakesAThemePickedDuringTheTour()
    {
        Defaults defaults;
        ThemeManager themes(defaults);
        themes.setThemeID(ThemeID::green);
        QWidget host;
        host.resize(800, 600);
        new OrvantaThemeRoot(&host, themes);
        CoachTourController c;
        TourAnchors anchors;
        CoachMarkOverlay overlay(c, anchors, &host);
        host.show();
        c.start(steps(2), {});
        themes.setThemeID(ThemeID::zorvai);
        const QImage button = overlay.forwardButton()->grab().toImage();
        QCOMPARE(button.pixelColor(button.width() / 2, 2), AppTheme::zorvai().accentBright);
        themes.setThemeID(ThemeID::green);
    }

    void spotlightFollowsItsAnchorAndLetsClicksThrough()
    {
        QWidget host;
        host.resize(800, 600);
        auto* layout = new QVBoxLayout(&host);
        layout->addStretch(1);
        auto* target = new QPushButton("収録", &host);
        target->setFixedSize(120, 40);
        int clicks = 0;
        connect(target, &QPushButton::clicked, [&] { ++clicks; });
        layout->addWidget(target, 0, Qt::AlignRight);
        CoachTourController c;
        TourAnchors anchors;
        anchors.mark(target, "record");
        CoachMarkOverlay overlay(c, anchors, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QList<TourStep> s = steps(1);
        s[0].target = "record";
        s[0].hint = "tap";
        c.start(s, {});
        const QRectF expected = QRectF(target->geometry()).adjusted(-6, -6, 6, 6);
        QCOMPARE(overlay.spotlightRect(), std::optional<QRectF>(expected));

        // The spotlight is clear, the rest dimmed.
        QImage shot = host.grab().toImage();
        const QColor inSpot = shot.pixelColor(target->geometry().topLeft() - QPoint(3, 3));
        const QColor dimmed = shot.pixelColor(5, 5);
        QVERIFY2(inSpot.lightness() > dimmed.lightness() + 40,
                 qPrintable(inSpot.name() + " vs " + dimmed.name()));

        // Resizing the window moves the control; the spotlight follows.
        host.resize(1000, 700);
        QTRY_COMPARE(overlay.spotlightRect(),
                     std::optional<QRectF>(QRectF(target->geometry()).adjusted(-6, -6, 6, 6)));
        QVERIFY(target->geometry().right() > 900);
        shot = host.grab().toImage();
        QVERIFY(shot.pixelColor(target->geometry().topLeft() - QPoint(3, 3)).lightness()
                > shot.pixelColor(5, 5).lightness() + 40);

        // The dimming does not catch clicks: the control under it answers.
        const QPoint centre = target->geometry().center();
        QCOMPARE(host.childAt(centre), target);
        QTest::mouseClick(host.childAt(centre), Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(host.childAt(QPoint(5, 5)) != &overlay);
    }

    void missingAnchorDimsEverythingAndCentresTheCard()
    {
        QWidget host;
        host.resize(640, 480);
        CoachTourController c;
        TourAnchors anchors;
        CoachMarkOverlay overlay(c, anchors, &host);
        host.show();
        QList<TourStep> s = steps(1);
        s[0].target = "nowhere";
        c.start(s, {});
        QVERIFY(!overlay.spotlightRect());
        QCOMPARE(QRectF(overlay.card()->geometry()).center().x(), 320.0);
    }

    void laterMarkWinsForTheSameId()
    {
        QWidget host;
        host.resize(400, 300);
        auto* a = new QWidget(&host);
        a->setGeometry(10, 10, 50, 50);
        auto* b = new QWidget(&host);
        b->setGeometry(200, 100, 60, 30);
        host.show();
        TourAnchors anchors;
        anchors.mark(a, "x");
        anchors.mark(b, "x");
        QCOMPARE(anchors.frames(&host).value("x"), QRectF(200, 100, 60, 30));
    }
};

QUILTRA_TEST_MAIN(CoachTourTest)
#include "tst_CoachTour.moc"
