#include "app/LiveBannerView.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-16T03:00:00Z"), Qt::ISODate);

LiveReservation slotIn(qint64 secondsAway, std::optional<QString> title = std::nullopt,
                       qint64 durationMin = 30)
{
    LiveReservation reservation;
    reservation.id = QStringLiteral("r1");
    reservation.slotStart = kNow.addSecs(secondsAway).toString(Qt::ISODateWithMs);
    reservation.labelJst = QStringLiteral("12/16 12:00");
    reservation.durationMin = durationMin;
    reservation.status = QStringLiteral("approved");
    reservation.title = title;
    return reservation;
}
} // namespace

class TestLiveBannerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<LiveReservation>("reservation");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QString closed = QStringLiteral("生放送予約");
        const QString open = QStringLiteral("放送できます");
        const QString label = QStringLiteral("12/16 12:00");
        QTest::newRow("61 minutes before") << slotIn(61 * 60) << false << closed
                                           << label + QStringLiteral(" ・ あと1時間1分");
        QTest::newRow("301 s before") << slotIn(301) << false << closed
                                      << label + QStringLiteral(" ・ あと5分");
        QTest::newRow("300 s before opens") << slotIn(300, QStringLiteral("朝の回")) << true << open
                                            << QStringLiteral("朝の回 ・ スタジオに入って配信");
        QTest::newRow("30 s before, titled") << slotIn(30, QStringLiteral("朝の回")) << true << open
                                             << QStringLiteral("朝の回 ・ スタジオに入って配信");
        QTest::newRow("30 s before, untitled") << slotIn(30) << true << open
                                               << QStringLiteral("生放送 ・ スタジオに入って配信");
        QTest::newRow("exactly at the end") << slotIn(-30 * 60) << true << open
                                            << QStringLiteral("生放送 ・ スタジオに入って配信");
        QTest::newRow("one second after the end") << slotIn(-30 * 60 - 1) << false << closed << label;
        QTest::newRow("10 min 30 s") << slotIn(630) << false << closed
                                     << label + QStringLiteral(" ・ あと10分");
        QTest::newRow("exactly 2 hours") << slotIn(7200) << false << closed
                                         << label + QStringLiteral(" ・ あと2時間0分");
        QTest::newRow("3 days, no days") << slotIn(3 * 86400) << false << closed
                                         << label + QStringLiteral(" ・ あと72時間0分");
        LiveReservation garbled = slotIn(600);
        garbled.slotStart = QStringLiteral("tomorrow noon");
        QTest::newRow("unparsable start") << garbled << false << closed << label;
        LiveReservation fractional = slotIn(0);
        fractional.slotStart = QStringLiteral("2026-12-16T04:01:00.250+00:00");
        QTest::newRow("fractional seconds and offset") << fractional << false << closed
                                                       << label + QStringLiteral(" ・ あと1時間1分");
    }
    void texts()
    {
        QFETCH(LiveReservation, reservation);
        QFETCH(bool, open);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(LiveBannerView::isStudioOpen(reservation, kNow), open);
        QCOMPARE(LiveBannerView::bannerTitle(open), title);
        QCOMPARE(LiveBannerView::bannerSubtitle(reservation, open, kNow), subtitle);
    }

    void shownCardFollowsTheClockAndOpensTheStudio()
    {
        LiveReservation soon = slotIn(0, QStringLiteral("朝の回"));
        soon.slotStart = QDateTime::currentDateTimeUtc().addSecs(30).toString(Qt::ISODate);
        LiveBannerView banner;
        banner.resize(600, 80);
        banner.setReservation(soon);
        QCOMPARE(banner.titleText(), QStringLiteral("放送できます"));
        QCOMPARE(banner.subtitleText(), QStringLiteral("朝の回 ・ スタジオに入って配信"));

        QSignalSpy opened(&banner, &LiveBannerView::openRequested);
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(300, 40));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().value<LiveReservation>().id, QStringLiteral("r1"));
    }
};

QUILTRA_TEST_MAIN(TestLiveBannerView)
#include "tst_LiveBannerView.moc"
