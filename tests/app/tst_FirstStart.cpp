#include "support/TestMain.h"

#include "app/HomeWindow.h"
#include "app/QuiltraApp.h"
#include "platform/Defaults.h"
#include "ui/OnboardingView.h"

#include <QEventLoop>
#include <QTimer>

// A first start whose user leaves the welcome sheet without agreeing. Ending the
// program ends the event loops of this process, so this program holds one test.
class FirstStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void leavingOnboardingEndsTheProgramAndRecordsNothing()
    {
        QuiltraApp app;
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.home()));
        QTRY_VERIFY(app.home().onboarding() && app.home().onboarding()->isVisible());
        OnboardingView* sheet = app.home().onboarding();

        // Esc is refused: the sheet stays, the home window behind stays blocked.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(sheet->isVisible());
        QVERIFY(QApplication::activeModalWidget() == sheet);

        // Closing the sheet ends the program instead of leaving a home window that
        // no longer answers.
        QEventLoop program;
        QTimer::singleShot(0, sheet, [sheet] { sheet->close(); });
        // Only a failure waits this long.
        QTimer::singleShot(30000, &program, [&program] { program.exit(1); });
        QCOMPARE(program.exec(), 0);
        QVERIFY(!app.defaults().contains("didOnboard"));
        QVERIFY(!app.defaults().contains("agreedTermsVersion"));
        QVERIFY(!app.defaults().contains("rssListingConsent"));
    }
};

QUILTRA_TEST_MAIN(FirstStartTest)
#include "tst_FirstStart.moc"
