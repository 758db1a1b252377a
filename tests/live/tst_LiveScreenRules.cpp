/*
 * Checks the pure functions behind the live screen: studio window, clock texts, dial look, button
 * titles, slot grouping, label splitting, name trimming and the onboarding gate. Every input, the
 * current time included, is passed as an argument, so no test waits or reads the clock. The
 * table-driven tests pair a slot with a twin ending in _data that fills its rows; QFETCH reads a
 * row's inputs and QTEST compares a result with its expected column. One 20:00 Japan-time slot,
 * built by slot() and matched by kStart, underlies the time tests.
 */
#include "live/LiveScreenRules.h"

#include "support/TestMain.h"
#include "ui/ThemeColors.h"

#include <QTimeZone>

using namespace livescreen;
using Kind = IcecastStreamer::State::Kind;

namespace
{

// The expected texts are Japanese literals, so they are decoded as UTF-8 here, whatever the local
// 8-bit encoding is.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The same moment as the default start in slot(): 11:00 UTC is 20:00 at +09:00. Keep the two in
// step, since the tests express "now" as an offset from this value.
const QDateTime kStart = QDateTime(QDate(2025, 3, 7), QTime(11, 0), Qt::UTC);

// An approved reservation in which only length and start vary. The start stays text, as the
// functions under test receive it, so a row can also pass one that cannot be read.
LiveReservation slot(qint64 minutes = 30, const QString& start = s("2025-03-07T20:00:00+09:00"))
{
    LiveReservation r;
    r.id = s("res-1");
    r.slotStart = start;
    r.labelJst = s("3/7(金) 20:00");
    r.durationMin = minutes;
    r.status = s("approved");
    return r;
}

// The start is built from the label and is no date, so dayGroups() can only get the day from the
// label.
LiveSlot open(const char* label)
{
    return LiveSlot { s("start-") + s(label), s(label), 30, true };
}

} // namespace

class TestLiveScreenRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What the studio shows before, in and after the slot.
    void clockTexts_data()
    {
        // Column types must match the streamed values exactly, which is why the rows spell out
        // qint64(30) where a bare 30 would be an int.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("offsetSeconds"); // now − slot start
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("countdown");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");

        const QString start = s("2025-03-07T20:00:00+09:00");
        // Remaining time runs to the end of the slot, not its start: 3930 s before plus 1800 s of
        // slot is 5730 s, or 95:30. From an hour up the countdown drops its seconds, so 1 h 5 min
        // 30 s reads as 1 hour 5 minutes.
        QTest::newRow("1 h 5 min 30 s before")
            << qint64(30) << start << qint64(-3930) << false << s("開始まで 1時間5分") << s("95:30")
            << s("待機中") << s("まだ開始できません");
        QTest::newRow("9 min 5 s before")
            << qint64(30) << start << qint64(-545) << false << s("開始まで 9:05") << s("39:05")
            << s("待機中") << s("まだ開始できません");
        // This row and the next pin the opening edge: 301 s before is closed, 300 s before is
        // open.
        QTest::newRow("one second before the studio opens")
            << qint64(30) << start << qint64(-301) << false << s("開始まで 5:01") << s("35:01")
            << s("待機中") << s("まだ開始できません");
        QTest::newRow("studio opens")
            << qint64(30) << start << qint64(-300) << true << s("開始まで 5:00") << s("35:00")
            << s("準備完了") << s("生放送を開始");
        QTest::newRow("90-minute slot at its start")
            << qint64(90) << start << qint64(0) << true << s("放送できます") << s("90:00")
            << s("準備完了") << s("生放送を開始");
        // The end belongs to the window: 1800 s after the start of a 30-minute slot is still open,
        // with 0:00 left. One second later it is closed, and the remaining time stays at 0:00
        // instead of going negative.
        QTest::newRow("at the end")
            << qint64(30) << start << qint64(1800) << true << s("放送できます") << s("0:00")
            << s("準備完了") << s("生放送を開始");
        QTest::newRow("after the end")
            << qint64(30) << start << qint64(1801) << false << s("放送できます") << s("0:00")
            << s("待機中") << s("まだ開始できません");
        // A start with a space and no zone gives no moment to count from: the studio stays closed,
        // the countdown is empty and the remaining time falls back to the full 30 minutes.
        QTest::newRow("start unreadable")
            << qint64(30) << s("2025-03-07 20:00:00") << qint64(0) << false << QString()
            << s("30:00") << s("待機中") << s("まだ開始できません");
    }
    void clockTexts()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, start);
        QFETCH(qint64, offsetSeconds);
        const LiveReservation r = slot(minutes, start);
        const QDateTime now = kStart.addSecs(offsetSeconds);
        QTEST(isWithinStudioWindow(r, now), "open");
        QTEST(countdownText(r, now), "countdown");
        QTEST(remainingText(r, now), "remaining");
        // Feeds the window result into the look and the button, as idle, not ended and never live,
        // so the window alone decides both texts in these rows.
        const bool isOpen = isWithinStudioWindow(r, now);
        QTEST(studioLook(Kind::idle, isOpen).label, "label");
        QTEST(startButtonTitle(false, isOpen, false), "button");
    }

    // Counts are cut toward zero, so the last half second still shows the whole one.
    void partialSeconds()
    {
        const LiveReservation r = slot();
        // 545.9 s before the start counts as 545 s, giving 9:05 and not 9:06.
        QCOMPARE(countdownText(r, kStart.addMSecs(-545900)), s("開始まで 9:05"));
        QCOMPARE(remainingText(r, kStart.addMSecs(1799500)), s("0:00"));
        QCOMPARE(remainingText(r, kStart.addMSecs(1798500)), s("0:01"));
        QCOMPARE(elapsedText(61.9), s("1:01"));
        // Minutes run on past 59 here; there is no hour part as in the countdown.
        QCOMPARE(elapsedText(3600), s("60:00"));
        QCOMPARE(elapsedText(0), s("0:00"));
    }

    // The studio of a 20:00 slot of 30 minutes, both ends inside.
    void studioWindow_data()
    {
        QTest::addColumn<QTime>("jst");
        QTest::addColumn<bool>("open");
        QTest::newRow("19:54:59") << QTime(19, 54, 59) << false;
        QTest::newRow("19:55:00") << QTime(19, 55, 0) << true;
        QTest::newRow("20:30:00") << QTime(20, 30, 0) << true;
        QTest::newRow("20:30:01") << QTime(20, 30, 1) << false;
    }
    void studioWindow()
    {
        QFETCH(QTime, jst);
        // A fixed +09:00 offset, so the wall time in the row is Japan time on any machine.
        // 19:55:00 here is 10:55 UTC, exactly 300 s before kStart.
        const QDateTime now(QDate(2025, 3, 7), jst, QTimeZone(9 * 3600));
        QTEST(isWithinStudioWindow(slot(), now), "open");
    }

    void looks_data()
    {
        // The enum travels through the table as an int and is cast back in looks(), so Kind needs
        // no metatype of its own.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("studioOpen");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        // A closed studio does not hide a connection in progress: the state decides first. The two
        // idle rows differ only in studioOpen, and so show where that flag counts.
        QTest::newRow("connecting") << int(Kind::connecting) << false << s("mic.fill")
                                    << s("接続中") << colors::themeAccent();
        QTest::newRow("live") << int(Kind::live) << true << s("dot.radiowaves.left.and.right")
                              << s("ON AIR") << liveRed();
        QTest::newRow("stopping") << int(Kind::stopping) << true << s("mic.fill") << s("終了中")
                                  << colors::themeAccent();
        QTest::newRow("failed") << int(Kind::failed) << true << s("exclamationmark.triangle.fill")
                                << s("エラー") << failureOrange();
        QTest::newRow("idle, open")
            << int(Kind::idle) << true << s("mic.fill") << s("準備完了") << colors::themeAccent();
        QTest::newRow("idle, closed") << int(Kind::idle) << false << s("mic.fill") << s("待機中")
                                      << colors::themeAccentDeep();
    }
    void looks()
    {
        QFETCH(int, state);
        QFETCH(bool, studioOpen);
        const StudioLook look = studioLook(Kind(state), studioOpen);
        QTEST(look.symbol, "symbol");
        QTEST(look.label, "label");
        QTEST(look.dialColor, "color");
    }

    void startTitles_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("studioOpen");
        QTest::addColumn<bool>("hasGoneLive");
        QTest::addColumn<QString>("title");
        // The rows fix the precedence: ended beats an open studio, and a closed studio beats
        // having been live before. Only when open and not ended does hasGoneLive choose between
        // start and resume.
        QTest::newRow("ended wins") << true << true << true << s("枠が終了しました");
        QTest::newRow("open, first start") << false << true << false << s("生放送を開始");
        QTest::newRow("open, again") << false << true << true << s("生放送を再開");
        QTest::newRow("closed") << false << false << true << s("まだ開始できません");
    }
    void startTitles()
    {
        QFETCH(bool, ended);
        QFETCH(bool, studioOpen);
        QFETCH(bool, hasGoneLive);
        QTEST(startButtonTitle(ended, studioOpen, hasGoneLive), "title");
    }

    void groupsByDay()
    {
        // The two slots of 3/7 are deliberately not adjacent. Grouping only neighbouring slots
        // would give three groups; the expected two have 20:00 and 21:00 together, in input order.
        const QList<DayGroup> groups
            = dayGroups({ open("3/7(金) 20:00"), open("3/8(土) 20:00"), open("3/7(金) 21:00") });
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].day, s("3/7(金)"));
        QCOMPARE(groups[0].slots.size(), 2);
        QCOMPARE(timeLabel(groups[0].slots[0].labelJst), s("20:00"));
        QCOMPARE(timeLabel(groups[0].slots[1].labelJst), s("21:00"));
        QCOMPARE(groups[1].day, s("3/8(土)"));
        QCOMPARE(groups[1].slots.size(), 1);
    }

    void labelParts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("time");
        QTest::newRow("day and time") << s("3/7(金) 20:00") << s("3/7(金)") << s("20:00");
        QTest::newRow("no space") << s("3/7(金)20:00") << s("3/7(金)20:00") << s("3/7(金)20:00");
        // The day is the first piece and the time the last, with runs of spaces counted as one
        // break and outer spaces ignored. The middle word lands in neither. A label without an
        // ASCII space is both its own day and its own time.
        QTest::newRow("runs and ends")
            << s("  3/7(金)   深夜  20:00 ") << s("3/7(金)") << s("20:00");
        QTest::newRow("ideographic space does not split")
            << s("3/7(金)　20:00") << s("3/7(金)　20:00") << s("3/7(金)　20:00");
        QTest::newRow("tab does not split")
            << s("3/7\t20:00") << s("3/7\t20:00") << s("3/7\t20:00");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void labelParts()
    {
        QFETCH(QString, label);
        QTEST(dayLabel(label), "day");
        QTEST(timeLabel(label), "time");
    }

    void trimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("ideographic and ASCII spaces") << s("　 ") << QString();
        QTest::newRow("word in spaces") << s(" 夜 ") << s("夜");
        QTest::newRow("tabs and no-break spaces") << s("\t\u00a0夜 の 部\u3000\t") << s("夜 の 部");
        // Line breaks are kept, unlike with QString::trimmed(), which would strip them too. They
        // also stop the trimming: in the next row the outer spaces go, but nothing beyond the
        // first break is touched.
        QTest::newRow("line breaks stay") << s("\n 夜 \n") << s("\n 夜 \n");
        QTest::newRow("break inside spaces") << s(" \n夜\r ") << s("\n夜\r");
    }
    void trimming()
    {
        QFETCH(QString, text);
        QTEST(trimmedSpaces(text), "trimmed");
    }

    void onboardingButton_data()
    {
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("enabled");
        // A name made of ASCII space, ideographic space and tab counts as blank, so consent alone
        // does not enable the button. Consent, a real name and not being busy are all needed.
        QTest::newRow("name of spaces, consent on") << true << s(" 　\t") << false << false;
        QTest::newRow("name, consent off") << false << s("そらまめ") << false << false;
        QTest::newRow("name, consent on") << true << s(" そらまめ ") << false << true;
        QTest::newRow("busy") << true << s("そらまめ") << true << false;
    }
    void onboardingButton()
    {
        QFETCH(bool, agreed);
        QFETCH(QString, name);
        QFETCH(bool, busy);
        QTEST(canSubmitOnboarding(agreed, name, busy), "enabled");
    }
};

QUILTRA_TEST_MAIN(TestLiveScreenRules)
#include "tst_LiveScreenRules.moc"
