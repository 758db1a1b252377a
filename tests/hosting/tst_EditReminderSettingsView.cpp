#include "hosting/EditReminderSettingsView.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "model/PodProject.h"
#include "model/ProjectPackage.h"
#include "platform/Defaults.h"
#include "support/Futures.h"
#include "support/LongNames.h"
#include "support/TestMain.h"
#include "ui/PhraseLabel.h"
#include "ui/SegmentedControl.h"
#include "ui/ToggleSwitch.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

#include <memory>

namespace
{

RemoteShowSummary show(const QString& slug, const QString& title)
{
    RemoteShowSummary s;
    s.slug = slug;
    s.title = title;
    return s;
}

} // namespace

// The reminder settings screen against real settings and a store without network.
class TestEditReminderSettingsView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_counter = 0;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<HostingStore> m_store;
    std::unique_ptr<EditReminderSettings> m_settings;
    int m_replans = 0;

    QString library() const { return m_dir.filePath(QStringLiteral("Library")); }

    std::unique_ptr<EditReminderSettingsView> makeView()
    {
        auto view = std::make_unique<EditReminderSettingsView>(*m_store, *m_settings, library());
        view->resize(600, 900);
        view->show();
        return view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One recording waits for editing.
        PodProject p;
        p.name = QStringLiteral("p");
        p.tracks.append(Track {});
        QDir().mkpath(library() + QStringLiteral("/a.quiltra"));
        QFile f(library() + QStringLiteral("/a.quiltra/project.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(projectpackage::encodeProject(p));
    }

    void init()
    {
        HostingAPI::deleteSessionToken();
        m_defaults = std::make_unique<Defaults>(
            m_dir.filePath(QStringLiteral("d%1.json").arg(++m_counter)));
        m_store = std::make_unique<HostingStore>(*m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        m_settings = std::make_unique<EditReminderSettings>(*m_defaults);
        m_replans = 0;
        m_settings->setReplan([this] { ++m_replans; });
    }

    void cleanup()
    {
        m_store.reset();
        HostingAPI::deleteSessionToken();
    }

    void masterSwitchHidesTheCards()
    {
        auto view = makeView();
        QVERIFY(QTest::qWaitFor([&] { return view->uneditedCount() == 1; }));
        QVERIFY(view->countLabel()->isVisibleTo(view.get()));
        QVERIFY(view->timingCard()->isVisibleTo(view.get()));

        view->masterSwitch()->click();
        QCOMPARE(m_settings->masterEnabled(), false);
        QCOMPARE(m_replans, 1);
        QVERIFY(!view->countLabel()->isVisibleTo(view.get()));
        QVERIFY(!view->timingCard()->isVisibleTo(view.get()));
        QVERIFY(!view->nudgeCard()->isVisibleTo(view.get()));
        QVERIFY(!view->cadenceCard()->isVisibleTo(view.get()));
    }

    void offsetOutsideTheSegments()
    {
        m_defaults->setInt(QStringLiteral("editReminder.offsetPreset"), 7);
        m_settings = std::make_unique<EditReminderSettings>(*m_defaults);
        auto view = makeView();
        QCOMPARE(view->offsetPicker()->currentIndex(), -1);
        QCOMPARE(EditReminderSettingsView::offsetDescription(7),
            QStringLiteral("配信の3・1日前と当日に通知します。"));
        view->offsetPicker()->segment(2)->click();
        QCOMPARE(m_settings->offsetPreset(), 2);
    }

    // Hour and minute are stored together and re-plan once.
    void pickedTimeReplansOnce()
    {
        auto view = makeView();
        view->timePicker()->setTime(QTime(21, 45));
        QCOMPARE(m_settings->reminderHour(), 21);
        QCOMPARE(m_settings->reminderMinute(), 45);
        QCOMPARE(m_replans, 1);
        QCOMPARE(m_defaults->intValue(QStringLiteral("editReminder.minute")), 45);
    }

    void signedOutExplains()
    {
        auto view = makeView();
        QVERIFY(view->rows().isEmpty());
        QVERIFY(
            view->cadenceMessage()->text().startsWith(QStringLiteral("Apple でサインインして")));
    }

    void cadenceRows()
    {
        HostingAPI::saveSessionToken(QStringLiteral("t"));
        m_store = std::make_unique<HostingStore>(*m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        m_store->setShows({ show(QStringLiteral("a"), QStringLiteral("番組A")),
            show(QStringLiteral("b"), QStringLiteral("番組B")) });
        auto view = makeView();
        QCOMPARE(view->rows().size(), 2);
        QVERIFY(!view->cadenceMessage()->isVisibleTo(view.get()));
        ShowCadenceRow* row = view->rows().first();
        QCOMPARE(row->summary()->text(), QStringLiteral("配信スパン未設定"));
        QVERIFY(!row->intervalPicker()->isVisibleTo(view.get()));

        // First time on: weekly, 7 days ahead at 09:00.
        const QDateTime before = QDateTime::currentDateTime();
        row = view->rows().first();
        row->toggle()->click();
        auto c = m_settings->cadence(QStringLiteral("a"));
        QVERIFY(c && c->enabled);
        QCOMPARE(c->intervalDays, 7);
        QCOMPARE(c->nextDate.toLocalTime().time(), QTime(9, 0));
        QCOMPARE(c->nextDate.toLocalTime().date(), before.addDays(7).date());
        row = view->rows().first();
        QCOMPARE(row->summary()->text(),
            QStringLiteral("毎週 ・ 次回 ")
                + c->nextDate.toLocalTime().toString(QStringLiteral("M/d")));
        QCOMPARE(row->intervalPicker()->currentIndex(), 1);

        // An interval no preset has selects no segment; picking one stores its days.
        ShowCadence ten = *c;
        ten.intervalDays = 10;
        m_settings->upsertCadence(ten);
        row = view->rows().first();
        QCOMPARE(row->intervalPicker()->currentIndex(), -1);
        QVERIFY(row->summary()->text().startsWith(QStringLiteral("10日ごと ・ 次回 ")));
        row->intervalPicker()->segment(0)->click();
        QCOMPARE(m_settings->cadence(QStringLiteral("a"))->intervalDays, 1);

        // Off keeps interval and date; on again refreshes the title.
        const QDateTime date = m_settings->cadence(QStringLiteral("a"))->nextDate;
        view->rows().first()->toggle()->click();
        QCOMPARE(m_settings->cadence(QStringLiteral("a"))->enabled, false);
        m_store->setShows({ show(QStringLiteral("a"), QStringLiteral("新しい名前")),
            show(QStringLiteral("b"), QStringLiteral("番組B")) });
        view->rows().first()->toggle()->click();
        c = m_settings->cadence(QStringLiteral("a"));
        QCOMPARE(c->intervalDays, 1);
        QCOMPARE(c->nextDate, date);
        QCOMPARE(c->title, QStringLiteral("新しい名前"));
        QCOMPARE(m_settings->cadences().size(), 1);
    }

    // A show's name too long for its row ends in "…" instead of being cut off.
    void longShowTitles_data()
    {
        QTest::addColumn<QString>("title");
        testsupport::addLongNameRows();
    }

    void longShowTitles()
    {
        QFETCH(QString, title);
        HostingAPI::saveSessionToken(QStringLiteral("t"));
        m_store = std::make_unique<HostingStore>(*m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        auto view = makeView();
        // The list arrives while the page is open, as after the refresh it asks for.
        m_store->setShows({ show(QStringLiteral("a"), title) });
        QTRY_COMPARE(view->rows().size(), 1);
        QTRY_VERIFY(view->rows().first()->toggle()->isVisible());
        bool shownShort = false;
        for (auto* label : view->rows().first()->findChildren<PhraseLabel*>()) {
            if (label->text() == title) {
                const QString shown = label->shownLines().value(0);
                shownShort = shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1));
            }
        }
        QVERIFY(shownShort);
    }

    void cadenceSummary_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<QString>("expected");
        const QDateTime now(QDate(2026, 6, 1), QTime(10, 0));
        QTest::newRow("weekly") << 7 << QDateTime(QDate(2026, 6, 14), QTime(9, 0))
                                << "毎週 ・ 次回 6/14";
        QTest::newRow("ten days") << 10 << QDateTime(QDate(2026, 5, 30), QTime(9, 0))
                                  << "10日ごと ・ 次回 6/9";
        QTest::newRow("single past date")
            << 0 << QDateTime(QDate(2026, 5, 30), QTime(9, 0)) << "0日ごと";
    }

    void cadenceSummary()
    {
        QFETCH(int, interval);
        QFETCH(QDateTime, next);
        QFETCH(QString, expected);
        const ShowCadence c { QStringLiteral("s"), QStringLiteral("T"), interval, next, true };
        QCOMPARE(ShowCadenceRow::cadenceSummary(c, QDateTime(QDate(2026, 6, 1), QTime(10, 0))),
            expected);
    }
};

QUILTRA_TEST_MAIN(TestEditReminderSettingsView)
#include "tst_EditReminderSettingsView.moc"
