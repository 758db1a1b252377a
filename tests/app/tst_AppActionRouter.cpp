/*
 * Checks the two request flags of AppActionRouter: setting a new value signals once, repeating the
 * current value stays silent, and one flag does not raise the other. The first case uses a router
 * of its own, the second the shared instance.
 */
#include "app/AppActionRouter.h"
#include "support/TestMain.h"

#include <QSignalSpy>

class TestAppActionRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void raisingTwiceCountsAsOneRequest()
    {
        AppActionRouter router;
        QSignalSpy raised(&router, &AppActionRouter::startRecordingRequestedChanged);
        router.setStartRecordingRequested(true);
        router.setStartRecordingRequested(true);
        QCOMPARE(raised.count(), 1);
        QVERIFY(router.startRecordingRequested());
        QVERIFY(!router.openLibraryRequested());

        router.setStartRecordingRequested(false); // the home window carries it out
        // Three calls, two signals: true, the silent repeat, then false.
        QCOMPARE(raised.count(), 2);
        QCOMPARE(raised.last().first().toBool(), false);
    }

    void flagsAreIndependent()
    {
        AppActionRouter& router = AppActionRouter::shared();
        QCOMPARE(&router, &AppActionRouter::shared());
        QSignalSpy library(&router, &AppActionRouter::openLibraryRequestedChanged);
        router.setOpenLibraryRequested(true);
        QCOMPARE(library.count(), 1);
        QVERIFY(!router.startRecordingRequested());
        // The shared router outlives this case, so its flag is lowered again.
        router.setOpenLibraryRequested(false);
    }
};

QUILTRA_TEST_MAIN(TestAppActionRouter)
#include "tst_AppActionRouter.moc"
