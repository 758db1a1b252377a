/*
 * Checks the stored reminder settings, the date arithmetic of a show cadence, the count of
 * projects that still wait for editing, and the notification plan built from them. Cases that need
 * settings take a new Defaults file from freshDefaults(), so a value stored by one case does not
 * reach the next. Dates are built in a fixed zone and "now" is passed in as 20 March 2026, 10:00,
 * so results do not depend on the machine's clock. The last case joins the parts: a change to the
 * settings calls the replan callback, which runs rescheduleEditReminders and fills a
 * NotificationCenter whose pending identifiers are compared.
 */
#include "hosting/EditReminders.h"
#include "model/PodProject.h"
#include "model/ProjectPackage.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace
{

const QTimeZone kTokyo("Asia/Tokyo");

// The default time of 9:00 matters to the rows below: tokyo(2026, 3, 20) without a time already
// lies one hour before the 10:00 that the cases use as now.
QDateTime tokyo(int y, int mo, int d, int h = 9, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kTokyo);
}

// Sorts the identifiers so that a comparison does not depend on the order in which the center
// returns its requests. The sort is by text, so offsets planned as 3, 1, 0 come out as 0, 1, 3.
QStringList idsOf(const QList<NotificationRequest>& requests, const QString& prefix)
{
    QStringList ids;
    for (const NotificationRequest& r : requests) {
        if (r.identifier.startsWith(prefix))
            ids.append(r.identifier);
    }
    ids.sort();
    return ids;
}

// mkpath creates missing parents too, which lets a name such as "nested/f.quiltra" work. A failing
// QVERIFY leaves just this helper: the calling case is marked as failed but runs on.
void writeProject(const QString& folder, const QString& name, const QByteArray& json)
{
    QDir(folder).mkpath(name);
    QFile f(folder + QLatin1Char('/') + name + QStringLiteral("/project.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(json);
}

// Goes through the application's own encoder, so the files have the layout that the counting code
// has to read. With blocks at 0 the project has recordings but no transcript; with tracks at 0 it
// has nothing to edit.
QByteArray projectJson(int tracks, int blocks)
{
    PodProject p;
    p.name = QStringLiteral("p");
    for (int i = 0; i < tracks; ++i) {
        Track t;
        t.fileName = QStringLiteral("take%1.wav").arg(i);
        p.tracks.append(t);
    }
    for (int i = 0; i < blocks; ++i) {
        TranscriptBlock b;
        b.start = i;
        b.end = i + 1;
        b.text = QStringLiteral("こんにちは");
        p.blocks.append(b);
    }
    return projectpackage::encodeProject(p);
}

} // namespace

class TestEditReminders : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Raised before use, so the first settings file is d1.json and no two calls share a file.
    int m_counter = 0;

    // The settings objects built on the result write to it on each assignment, so the pointer must
    // outlive them. Declaring it first in a case ensures that order.
    std::unique_ptr<Defaults> freshDefaults()
    {
        return std::make_unique<Defaults>(
            m_dir.filePath(QStringLiteral("d%1.json").arg(++m_counter)));
    }

private Q_SLOTS:
    void freshSettings()
    {
        auto defaults = freshDefaults();
        EditReminderSettings s(*defaults);
        QCOMPARE(s.masterEnabled(), true);
        QCOMPARE(s.reminderHour(), 9);
        QCOMPARE(s.reminderMinute(), 0);
        QCOMPARE(s.cadenceEnabled(), true);
        QCOMPARE(s.uneditedNudgeEnabled(), true);
        QCOMPARE(s.nudgeIntervalDays(), 2);
        QCOMPARE(s.offsetPreset(), 1);
        QVERIFY(s.cadences().isEmpty());
        QCOMPARE(s.dayOffsets(), (QList<int> { 3, 1, 0 }));
    }

    // Reads values of the wrong type or out of the usual range. The text "5" in the hour gives the
    // default 9 instead of being converted, while the integer 3 in the master switch reads as
    // true.
    void storedValues()
    {
        auto defaults = freshDefaults();
        defaults->setString(QStringLiteral("editReminder.hour"), QStringLiteral("5"));
        defaults->setInt(QStringLiteral("editReminder.minute"), 30);
        defaults->setInt(QStringLiteral("editReminder.offsetPreset"), 5);
        defaults->setInt(QStringLiteral("editReminder.master"), 3);
        EditReminderSettings s(*defaults);
        QCOMPARE(s.reminderHour(), 9); // a text is not an hour
        QCOMPARE(s.reminderMinute(), 30);
        QCOMPARE(s.masterEnabled(), true);
        QCOMPARE(s.dayOffsets(), (QList<int> { 3, 1, 0 }));
        // Reading must not repair the store: the unusable text is still there after the settings
        // were built and asked for the hour.
        QCOMPARE(defaults->stringValue(QStringLiteral("editReminder.hour")), QStringLiteral("5"));
    }

    // Every assignment stores and re-plans, also of the same value; suspendSync only
    // holds back the re-plan.
    void assignmentsStoreAndReplan()
    {
        auto defaults = freshDefaults();
        EditReminderSettings s(*defaults);
        int replans = 0;
        s.setReplan([&] { ++replans; });
        s.setMasterEnabled(true);
        QCOMPARE(replans, 1);
        QCOMPARE(defaults->boolValue(QStringLiteral("editReminder.master")), true);
        // The setter does not clamp. 30 is stored as given, and the second settings object at the
        // end of the case reads it back as 30.
        s.setReminderHour(30);
        QCOMPARE(defaults->intValue(QStringLiteral("editReminder.hour")), 30);
        QCOMPARE(replans, 2);

        s.suspendSync = true;
        ShowCadence c { QStringLiteral("weekly-show"), QStringLiteral("週刊"), 7, tokyo(2026, 4, 1),
            true };
        s.upsertCadence(c);
        QCOMPARE(replans, 2);
        // Clearing the flag does not make up for the held-back plan by itself. The count goes from
        // 2 to 4 through the two upserts that follow, one each.
        s.suspendSync = false;
        // The id decides between replacing and adding: the same id with a new title leaves one
        // entry, and "b" makes it two. The lookup is case-sensitive, so "Weekly-show" finds
        // nothing.
        c.title = QStringLiteral("週刊テック");
        s.upsertCadence(c);
        s.upsertCadence({ QStringLiteral("b"), QStringLiteral("B"), 1, tokyo(2026, 4, 2), false });
        QCOMPARE(replans, 4);
        QCOMPARE(s.cadences().size(), 2);
        QCOMPARE(s.cadence(QStringLiteral("weekly-show"))->title, QStringLiteral("週刊テック"));
        QVERIFY(!s.cadence(QStringLiteral("Weekly-show")));

        // A second object on the same Defaults shows that the values were really stored and not
        // just held in memory by the first.
        EditReminderSettings reread(*defaults);
        QCOMPARE(reread.cadences(), s.cadences());
        QCOMPARE(reread.reminderHour(), 30);
    }

    void cadenceJson()
    {
        const ShowCadence c { QStringLiteral("s"), QStringLiteral("T"), 14,
            QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC), true };
        const QJsonObject obj = c.toJson();
        // Dates travel as seconds since 1 January 2001 UTC. One day and 1.5 seconds later gives
        // 86400 + 1.5 = 86401.5, so milliseconds survive the round trip.
        QCOMPARE(obj.value(QStringLiteral("nextDate")).toDouble(), 86401.5);
        QCOMPARE(obj.keys().size(), 5);
        QCOMPARE(ShowCadence::fromJson(obj), c);
    }

    // A list that does not decode reads as empty and is kept aside before the next save.
    void unreadableCadencesAreKept()
    {
        auto defaults = freshDefaults();
        QJsonObject good
            = ShowCadence { QStringLiteral("a"), QStringLiteral("A"), 7, tokyo(2026, 4, 1), true }
                  .toJson();
        // One entry without "enabled" is enough to make the whole list unreadable, although the
        // entry before it is complete.
        QJsonObject lacking = good;
        lacking.remove(QStringLiteral("enabled"));
        const QByteArray raw
            = QJsonDocument(QJsonArray { good, lacking }).toJson(QJsonDocument::Compact);
        defaults->setData(EditReminderSettings::kCadencesKey, raw);

        EditReminderSettings s(*defaults);
        QVERIFY(s.cadences().isEmpty());
        // Opening and reading leave the raw bytes where they are. The copy to the other key
        // happens on the save below, after which the list holds just the new entry.
        QCOMPARE(defaults->dataValue(EditReminderSettings::kCadencesKey), raw);
        s.upsertCadence({ QStringLiteral("b"), QStringLiteral("B"), 7, tokyo(2026, 4, 1), true });
        QCOMPARE(defaults->dataValue(EditReminderSettings::kUnreadableCadencesKey), raw);
        QCOMPARE(EditReminderSettings(*defaults).cadences().size(), 1);
    }

    void upcomingDates_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QDateTime>>("expected");
        const QDateTime now = tokyo(2026, 3, 20, 10, 0);
        // An interval of 0 stands for a single date, so asking for two still gives one, and none
        // once it has passed.
        QTest::newRow("single date tomorrow")
            << 0 << now.addDays(1) << 2 << QList<QDateTime> { now.addDays(1) };
        QTest::newRow("single date yesterday") << 0 << now.addDays(-1) << 2 << QList<QDateTime> {};
        QTest::newRow("exactly now moves on")
            << 7 << now << 1 << QList<QDateTime> { now.addDays(7) };
        // Ten steps of 7 days from 9 January reach 20 March, 9:00, which is an hour before now.
        // The first upcoming date is therefore the eleventh step, 27 March, followed by 3 April.
        QTest::newRow("ten weeks back") << 7 << tokyo(2026, 1, 9, 9, 0) << 2
                                        << QList<QDateTime> { tokyo(2026, 3, 20, 9, 0).addDays(7),
                                               tokyo(2026, 3, 27, 9, 0).addDays(7) };
        QTest::newRow("count 0 acts as 1")
            << 7 << tokyo(2026, 3, 21) << 0 << QList<QDateTime> { tokyo(2026, 3, 21) };
        // Rolling forward has a limit, so a very old date cannot keep the loop busy. It ends 4000
        // days on, at 2 March 2017, and that date is returned although it is still in the past.
        QTest::newRow("twenty years back stops")
            << 1 << tokyo(2006, 3, 20) << 1
            << QList<QDateTime> { tokyo(2006, 3, 20).addDays(4000) };
    }

    void upcomingDates()
    {
        QFETCH(int, interval);
        QFETCH(QDateTime, next);
        QFETCH(int, count);
        QFETCH(QList<QDateTime>, expected);
        const ShowCadence c { QStringLiteral("s"), QStringLiteral("T"), interval, next, true };
        QCOMPARE(c.upcomingDates(tokyo(2026, 3, 20, 10, 0), count, kTokyo), expected);
    }

    // The rows sit where the choice changes: 10 is nearer to 7 than to 14, and 11 the other way
    // round. Zero and negative days fall to the smallest preset, and large ones to the largest.
    void nearestPreset_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<CadencePreset>("expected");
        QTest::newRow("4") << 4 << CadencePreset::daily;
        QTest::newRow("10") << 10 << CadencePreset::weekly;
        QTest::newRow("11") << 11 << CadencePreset::biweekly;
        QTest::newRow("22") << 22 << CadencePreset::biweekly;
        QTest::newRow("100") << 100 << CadencePreset::monthly;
        QTest::newRow("0") << 0 << CadencePreset::daily;
        QTest::newRow("-5") << -5 << CadencePreset::daily;
    }

    void nearestPreset()
    {
        QFETCH(int, days);
        QFETCH(CadencePreset, expected);
        QCOMPARE(cadencepreset::nearest(days), expected);
        QCOMPARE(cadencepreset::fromDays(int(expected)), expected);
        // fromDays wants an exact match and gives nothing for 2, where nearest always settles on a
        // preset.
        QVERIFY(!cadencepreset::fromDays(2));
    }

    void countUnedited()
    {
        const QString library = m_dir.filePath(QStringLiteral("Library"));
        QCOMPARE(countUneditedProjects(library), 0); // no folder
        QDir().mkpath(library);
        writeProject(library, QStringLiteral("a.quiltra"), projectJson(1, 0));
        writeProject(library, QStringLiteral(".hidden.quiltra"), projectJson(2, 0));
        writeProject(library, QStringLiteral("b.quiltra"), projectJson(1, 3));
        writeProject(library, QStringLiteral("c.quiltra"), projectJson(0, 0));
        writeProject(library, QStringLiteral("d.quiltra"), "{\"name\": ");
        writeProject(library, QStringLiteral("e.QUILTRA"), projectJson(1, 0));
        writeProject(library, QStringLiteral("nested/f.quiltra"), projectJson(1, 0));
        // Spaced text and a "blocks" key below the top level still read right.
        QByteArray spaced = projectJson(1, 0);
        // Guards the replacement below. If the encoder wrote the empty list differently, replace
        // would change nothing and the case would no longer test spaced text.
        QVERIFY(spaced.contains("\"blocks\":[]"));
        spaced.replace("\"blocks\":[]", "\"blocks\" :\n [ ]");
        // Puts a filled "blocks" list in a nested object ahead of the real, empty one. A reader
        // that took the first match in the text would count the project as edited.
        spaced.replace("{\"", "{\"aaa\": {\"blocks\": [1]}, \"");
        writeProject(library, QStringLiteral("g.quiltra"), spaced);
        QFile plain(library + QStringLiteral("/x.quiltra"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("not a package");
        plain.close();
        QCOMPARE(countUneditedProjects(library), 3);
    }

    // The plan follows the settings: a show switched on plans its "edit-cad-" requests,
    // the master switch off removes every edit reminder.
    void replanFollowsSettings()
    {
        auto defaults = freshDefaults();
        NotificationCenter center(m_dir.filePath(QStringLiteral("n%1.json").arg(m_counter)),
            [] { return tokyo(2026, 3, 20, 10, 0); });
        ReminderClock clock;
        clock.zone = kTokyo;
        clock.now = [] { return tokyo(2026, 3, 20, 10, 0); };
        const QString emptyLibrary = m_dir.filePath(QStringLiteral("none"));
        EditReminderSettings s(*defaults);
        // nullopt leaves the counting to the planner. The library folder does not exist, which
        // counts as 0 projects, so this path plans no nudges.
        s.setReplan([&] { rescheduleEditReminders(s, center, std::nullopt, emptyLibrary, clock); });

        s.upsertCadence(
            { QStringLiteral("show"), QStringLiteral("T"), 7, tokyo(2026, 3, 27), true });
        // This plan may arrive after the assignment has returned, so the event loop has to run
        // until requests appear.
        QVERIFY(QTest::qWaitFor([&] { return !center.pendingRequests().isEmpty(); }));
        // The identifier ends in the occurrence and then the day offset. Two occurrences, 27 March
        // and 3 April, times the offsets 3, 1 and 0 give six requests.
        QCOMPARE(idsOf(center.pendingRequests(), QStringLiteral("edit-cad-")),
            (QStringList { "edit-cad-show-0-0", "edit-cad-show-0-1", "edit-cad-show-0-3",
                "edit-cad-show-1-0", "edit-cad-show-1-1", "edit-cad-show-1-3" }));
        QVERIFY(idsOf(center.pendingRequests(), QStringLiteral("edit-nudge-")).isEmpty());

        // A count the caller holds is used as it is.
        rescheduleEditReminders(s, center, 2, emptyLibrary, clock);
        QCOMPARE(idsOf(center.pendingRequests(), QStringLiteral("edit-nudge-")).size(), 3);

        s.setMasterEnabled(false);
        QVERIFY(QTest::qWaitFor([&] { return center.pendingRequests().isEmpty(); }));
    }
};

QUILTRA_TEST_MAIN(TestEditReminders)
#include "tst_EditReminders.moc"
