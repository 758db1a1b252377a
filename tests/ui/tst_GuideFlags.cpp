#include "support/TestMain.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/GuideFlags.h"
#include "ui/WhatsNew.h"
#include "ui/WhatsNewView.h"

#include <QPushButton>
#include <QTemporaryDir>

class GuideFlagsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(AppPaths::newUuidString() + ".json"); }

    static QList<int> builds(const QList<WhatsNewEntry>& entries)
    {
        QList<int> out;
        for (const auto& e : entries)
            out.append(e.build);
        return out;
    }

private Q_SLOTS:
    void releaseNotesList()
    {
        const auto& all = WhatsNewEntry::all();
        QCOMPARE(all.size(), 26);
        QCOMPARE(all.first().build, 72);
        QCOMPARE(all.last().build, 46);
        QVERIFY(!builds(all).contains(47));
        int items = 0;
        for (const auto& e : all)
            items += e.items.size();
        QCOMPARE(items, 43);
        QCOMPARE(all.at(3).items.size(), 3);
        QCOMPARE(guide::orientationResetBuild(), 72);
    }

    void buildNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plain") << "72" << qint64(72);
        QTest::newRow("plus sign") << "+72" << qint64(72);
        QTest::newRow("minus sign") << "-5" << qint64(-5);
        QTest::newRow("with a point") << "7.2" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sign only") << "+" << qint64(0);
        QTest::newRow("spaces") << " 72" << qint64(0);
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
        QTest::newRow("too large") << "9223372036854775808" << qint64(0);
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    }
    void buildNumberText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(parseBuildNumber(text), expected);
    }

    void pendingEntries_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("seen");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("first launch shows only its own build") << qint64(72) << qint64(0) << QList<int>{72};
        QTest::newRow("first launch without an entry") << qint64(47) << qint64(0) << QList<int>{};
        QTest::newRow("after an update") << qint64(72) << qint64(65)
                                         << QList<int>{72, 71, 70, 69, 68, 67, 66};
        QTest::newRow("seen equals current") << qint64(72) << qint64(72) << QList<int>{};
        QTest::newRow("downgrade") << qint64(60) << qint64(72) << QList<int>{};
        QTest::newRow("newer entries never pending") << qint64(60) << qint64(58) << QList<int>{60, 59};
        QTest::newRow("no build number") << qint64(0) << qint64(0) << QList<int>{};
    }
    void pendingEntries()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, seen);
        QFETCH(QList<int>, expected);
        QCOMPARE(builds(pendingWhatsNewEntries(current, seen)), expected);
    }

    void versionLine()
    {
        QCOMPARE(versionLabel("1.4", 72), QStringLiteral("バージョン 1.4 (72)"));
        QCOMPARE(versionLabel("", 0), QStringLiteral("バージョン  (0)"));
        QVERIFY(versionLabel().endsWith(QStringLiteral(" (72)")));
    }

    void freshInstall()
    {
        Defaults d(path());
        QVERIFY(guide::needsRecordingOrientation(d));
        QVERIFY(guide::needsEditOrientation(d));
        QVERIFY(!guide::hasAgreedToCurrentTerms(d));
        QVERIFY(!guide::hasRSSListingConsent(d));
    }

    void suppressAndReset()
    {
        Defaults d(path());
        guide::suppressOrientation(d);
        QVERIFY(!guide::needsRecordingOrientation(d));
        QVERIFY(!guide::needsEditOrientation(d));
        QCOMPARE(d.intValue("orientationRecCompletedBuild", -1), 72);
        // Even an outdated completed build is not offered while suppressed.
        d.setInt("orientationEditCompletedBuild", 3);
        QVERIFY(!guide::needsEditOrientation(d));
        guide::resetOrientation(d);
        QVERIFY(guide::needsRecordingOrientation(d));
        QVERIFY(guide::needsEditOrientation(d));
        QCOMPARE(d.boolValue("orientationSuppressed", true), false);
    }

    void completingOneGuideLeavesTheOther()
    {
        Defaults d(path());
        guide::completeRecordingOrientation(d);
        QCOMPARE(d.intValue("orientationRecCompletedBuild", 0), 72);
        QVERIFY(!guide::needsRecordingOrientation(d));
        QVERIFY(guide::needsEditOrientation(d));
        // A guide completed before the newest flagged release comes back.
        d.setInt("orientationRecCompletedBuild", 67);
        QVERIFY(guide::needsRecordingOrientation(d));
    }

    void consent()
    {
        Defaults d(path());
        d.setString("agreedTermsVersion", "2025-01-01");
        QVERIFY(!guide::hasAgreedToCurrentTerms(d));
        d.setString("rssListingConsent", "true");
        QVERIFY(!guide::hasRSSListingConsent(d));
        guide::recordConsent(d, false);
        QVERIFY(guide::hasAgreedToCurrentTerms(d));
        QCOMPARE(d.stringValue("agreedTermsVersion", {}), QStringLiteral("2026-07-16"));
        QCOMPARE(d.boolValue("rssListingConsent"), std::optional<bool>(false));
        guide::recordConsent(d, true);
        QVERIFY(guide::hasRSSListingConsent(d));
    }

    void pagesOfTheSite_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("terms");
        QTest::newRow("default") << "" << "https://velkmoor.com/terms";
        QTest::newRow("with a path") << "https://example.org/app/" << "https://example.org/app/terms";
        QTest::newRow("plain http refused") << "http://example.org" << "https://velkmoor.com/terms";
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/terms";
        QTest::newRow("other scheme refused") << "javascript:alert(1)" << "https://velkmoor.com/terms";
    }
    void pagesOfTheSite()
    {
        QFETCH(QString, setting);
        QFETCH(QString, terms);
        Defaults d(path());
        if (!setting.isEmpty())
            d.setString("websiteBaseURL", setting);
        QCOMPARE(guide::termsPageURL(d).toString(), terms);
        QVERIFY(guide::privacyPolicyURL(d).toString().endsWith("/privacy"));
    }

    void whatsNewSheetClosesThroughItsButton()
    {
        int closed = 0;
        WhatsNewView view(WhatsNewEntry::all(), [&] { ++closed; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(440, 500));
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        QCOMPARE(closed, 1);
        QVERIFY(!view.isVisible());
    }

    void seenBuildIsStored()
    {
        Defaults d(path());
        QCOMPARE(pendingWhatsNewEntries(d).size(), 1);
        markWhatsNewSeen(d);
        QCOMPARE(d.intValue("whatsNewSeenBuild", 0), 72);
        QVERIFY(pendingWhatsNewEntries(d).isEmpty());
    }
};

QUILTRA_TEST_MAIN(GuideFlagsTest)
#include "tst_GuideFlags.moc"
