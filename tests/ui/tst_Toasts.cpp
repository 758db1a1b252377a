/*
 * Checks how long a toast lives and how its card behaves on top of a window. ToastCenter holds at
 * most one current message and clears it when its duration ends or its action button is clicked;
 * ToastOverlay draws that message as a card near the bottom of the host window. Timing tests use a
 * bare ToastCenter, the others use Host. Expiry depends on the event loop, so the tests wait with
 * QTRY macros instead of checking once.
 */
#include "support/TestMain.h"

#include "ui/ToastCenter.h"
#include "ui/ToastOverlay.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

class ToastsTest : public QObject {
    Q_OBJECT
private:
    // A shown window with an ordinary button under the toast area, to tell whether clicks reach
    // the host. The click handler captures this, so a Host has to stay where it was built.
    struct Host {
        QWidget window;
        QPushButton* below = nullptr;
        ToastCenter center;
        ToastOverlay* overlay = nullptr;
        int belowClicks = 0;
        Host()
        {
            window.resize(640, 420);
            below = new QPushButton("下のボタン", &window);
            // Exactly where a toast appears: bottom centre.
            below->setGeometry(220, 300, 200, 100);
            QObject::connect(below, &QPushButton::clicked, [this] { ++belowClicks; });
            // 64 is the gap kept between the card and the bottom edge; the geometry checks below
            // subtract it from the window height.
            overlay = toastOverlay(&window, center, 64);
            window.show();
        }
    };

private Q_SLOTS:
    // If the replaced toast's timer were still able to clear the center, the second message would
    // vanish after about 150 ms and the elapsed check would fail. The lower limit of 1900 ms is
    // 2000 less 5 %.
    void newToastReplacesTheVisibleOneAndKeepsItsOwnDuration()
    {
        ToastCenter center;
        center.show(ToastMessage::make("一つ目", ToastMessage::Style::info, 0.15));
        const auto second = ToastMessage::make("二つ目", ToastMessage::Style::success, 2.0);
        center.show(second);
        QElapsedTimer shown;
        shown.start();
        QCOMPARE(center.current()->text, QStringLiteral("二つ目"));
        // The first toast's 0.15 s pass; the second stays for its own time, never less
        // (a coarse timer may fire 5 % early), however late a busy machine ends it.
        QTRY_VERIFY_WITH_TIMEOUT(!center.current(), 60000);
        QVERIFY2(shown.elapsed() >= 1900, qPrintable(QString::number(shown.elapsed())));
    }

    void zeroDurationGoesOnTheNextTurn()
    {
        ToastCenter center;
        center.show(ToastMessage::make("すぐ消える", ToastMessage::Style::info, 0));
        // Even with a duration of 0 the message is still there when show returns; it goes only
        // once the event loop runs.
        QVERIFY(center.current());
        QTRY_VERIFY_WITH_TIMEOUT(!center.current(), 60000);
    }

    void buttonOnlyWithLabelAndAction_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("expected");
        QTest::newRow("both") << "取り消す" << true << true;
        QTest::newRow("label only") << "取り消す" << false << false;
        QTest::newRow("action only") << "" << true << false;
    }
    void buttonOnlyWithLabelAndAction()
    {
        QFETCH(QString, label);
        QFETCH(bool, withAction);
        QFETCH(bool, expected);
        Host host;
        // A default-constructed std::function is empty, and that is what counts as having no
        // action.
        std::function<void()> action;
        if (withAction)
            action = [] {};
        host.center.show(ToastMessage::make("削除しました", ToastMessage::Style::info, 4.5, label, action));
        // isVisible is true only if every ancestor is visible too, so this needs the window that
        // Host has shown. Nothing waits in between, so the overlay must update during show itself.
        QCOMPARE(host.overlay->actionButton()->isVisible(), expected);
    }

    void actionRunsThenHides()
    {
        Host host;
        int undone = 0;
        host.center.show(ToastMessage::make("ブロックを削除しました", ToastMessage::Style::info, 4.5,
                                            "取り消す", [&] { ++undone; }));
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTest::mouseClick(host.overlay->actionButton(), Qt::LeftButton);
        QCOMPARE(undone, 1);
        // Checked straight after the click, long before the 4.5 s are over, so it is the click
        // that clears the toast.
        QVERIFY(!host.center.current());
        // A later timer does not run anything again.
        QTest::qWait(100);
        QCOMPARE(undone, 1);
    }

    void clicksPassThroughWhenNoToast()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        const QPoint target(320, 370);
        // childAt skips hidden widgets, so it finds the button only while the overlay is out of
        // the way.
        QCOMPARE(host.window.childAt(target), host.below);
        QTest::mouseClick(host.window.childAt(target), Qt::LeftButton);
        QCOMPARE(host.belowClicks, 1);

        host.center.show(ToastMessage::make("書き出しました", ToastMessage::Style::success, 0.2));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. The card ends at
        // 420 - 64 = 356, so (320, 340) falls on it, while (225, 398) is below it but still on the
        // button, which reaches down to 400.
        QTRY_COMPARE(host.overlay->cardGeometryInHost().bottom() + 1, 420 - 64);
        QVERIFY(host.overlay->cardGeometryInHost().contains(QPoint(320, 340)));
        QVERIFY(host.window.childAt(QPoint(320, 340)) != host.below);
        // Away from the card the host's own controls still answer.
        QCOMPARE(host.window.childAt(QPoint(225, 398)), host.below);

        // Waits for the overlay to be hidden, not just for the message to be cleared, because the
        // hit test that follows depends on visibility.
        QTRY_VERIFY_WITH_TIMEOUT(!host.overlay->isVisible(), 60000);
        QCOMPARE(host.window.childAt(QPoint(320, 340)), host.below);
    }

    void toastSitsAboveTheInsetAndWraps()
    {
        Host host;
        host.window.resize(300, 400);
        host.center.show(ToastMessage::make(
            "とても長いメッセージがここに入ります。カードの幅を超える場合は折り返して表示されます。",
            ToastMessage::Style::warning, 5));
        QTRY_COMPARE(host.overlay->cardGeometryInHost().bottom() + 1, 400 - 64);
        const QRect card = host.overlay->cardGeometryInHost();
        // In a narrow window the card keeps 16 on each side: 300 - 32 = 268 wide.
        QCOMPARE(card.left(), 16);
        QCOMPARE(card.right() + 1, 300 - 16);
        QVERIFY(card.height() > 60); // wrapped onto several lines

        // Resizing with the toast still up must lay the card out again without another show. 900 -
        // 32 would allow 868, but the width stops at 520.
        host.window.resize(900, 500);
        QTRY_COMPARE(host.overlay->cardGeometryInHost().width(), 520);
        const QImage shot = host.window.grab().toImage();
        QVERIFY(!shot.isNull());
    }
};

QUILTRA_TEST_MAIN(ToastsTest)
#include "tst_Toasts.moc"
