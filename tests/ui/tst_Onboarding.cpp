#include "support/TestMain.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/AlertDialog.h"
#include "ui/OnboardingView.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemePickerView.h"
#include "ui/ThemeRoot.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

class OnboardingTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(AppPaths::newUuidString() + ".json"); }

private Q_SLOTS:
    void walksThroughEveryPageAndRecordsConsent()
    {
        Defaults d(path());
        ThemeManager themes(d);
        int finished = 0;
        OnboardingView view(themes, d, false, [&] { ++finished; }, {});
        new OrvantaThemeRoot(&view, themes);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.pageCount(), 6);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(view.primaryButton()->text(), QStringLiteral("次へ"));
            QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        }
        QCOMPARE(view.page(), 4);
        QCOMPARE(view.primaryButton()->text(), QStringLiteral("このデザインで進む"));
        QVERIFY(view.skipButton()->isVisible());

        // Picking a theme on the design page takes effect at once.
        QTest::mouseClick(view.picker()->row(ThemeID::zorvai), Qt::LeftButton);
        QCOMPARE(d.stringValue("selectedThemeID", {}), QStringLiteral("zorvai"));
        QVERIFY(!themes.hasPicked());

        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        QCOMPARE(view.page(), 5);
        QVERIFY(!view.skipButton()->isVisible());
        QCOMPARE(view.primaryButton()->text(), QStringLiteral("同意してはじめる"));
        QVERIFY(!view.primaryButton()->isEnabled());
        view.primaryAction(); // refused without the required box
        QCOMPARE(finished, 0);

        QTest::mouseClick(view.termsCheckbox(), Qt::LeftButton);
        QVERIFY(view.primaryButton()->isEnabled());
        QTest::mouseClick(view.termsCheckbox(), Qt::LeftButton);
        QVERIFY(!view.primaryButton()->isEnabled());
        QTest::mouseClick(view.termsCheckbox(), Qt::LeftButton);
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        QCOMPARE(finished, 1);
        QVERIFY(themes.hasPicked());
        QCOMPARE(d.stringValue("agreedTermsVersion", {}), QStringLiteral("2026-07-16"));
        QCOMPARE(d.boolValue("rssListingConsent"), std::optional<bool>(false));
        QVERIFY(!d.contains("analyticsEnabled"));
        themes.setThemeID(ThemeID::green);
    }

    void skipMarksTheThemeChosenAndJumpsToConsent()
    {
        Defaults d(path());
        ThemeManager themes(d);
        OnboardingView view(themes, d, false, {}, {});
        QTest::mouseClick(view.skipButton(), Qt::LeftButton);
        QCOMPARE(view.page(), 5);
        QCOMPARE(d.boolValue("themePicked"), std::optional<bool>(true));
        QVERIFY(!d.contains("agreedTermsVersion"));
    }

    // Nothing dismisses the sheet short of finishing: Esc is refused, and closing the
    // window (or Ctrl+Q) asks to quit; none of them records a consent.
    void onlyFinishingDismissesIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("quits");
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("close button") << "close" << true;
        QTest::newRow("Ctrl+Q") << "ctrl-q" << true;
    }

    void onlyFinishingDismissesIt()
    {
        QFETCH(QString, how);
        QFETCH(bool, quits);
        Defaults d(path());
        ThemeManager themes(d);
        QWidget home;
        home.resize(800, 600);
        home.show();
        int finished = 0;
        auto* view = new OnboardingView(
            themes, d, false, [&] { ++finished; }, {}, &home);
        view->setWindowModality(Qt::WindowModal);
        QSignalSpy quit(view, &OnboardingView::quitRequested);
        QSignalSpy done(view, &QDialog::finished);
        view->open();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTest::mouseClick(view->skipButton(), Qt::LeftButton);
        QTest::mouseClick(view->termsCheckbox(), Qt::LeftButton);
        if (how == "esc")
            QTest::keyClick(view, Qt::Key_Escape);
        else if (how == "ctrl-q")
            QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
        else
            QVERIFY(!view->close());
        QCOMPARE(quit.size(), quits ? 1 : 0);
        QVERIFY(view->isVisible());
        QCOMPARE(done.size(), 0);
        QCOMPARE(finished, 0);
        QVERIFY(!d.contains("agreedTermsVersion"));
        QVERIFY(!d.contains("rssListingConsent"));
        // The sheet still finishes normally afterwards.
        QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
        QCOMPARE(finished, 1);
    }

    void returningUserStartsAtConsentAndCanAllowListing()
    {
        Defaults d(path());
        ThemeManager themes(d);
        QList<QUrl> opened;
        bool done = false;
        OnboardingView view(themes, d, true, [&] { done = true; },
                            [&](const QUrl& u) { opened.append(u); });
        view.show();
        QCOMPARE(view.page(), 5);
        QVERIFY(!view.primaryButton()->isEnabled());
        QTest::mouseClick(view.termsLinkButton(), Qt::LeftButton);
        QTest::mouseClick(view.privacyLinkButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).path(), QStringLiteral("/terms"));
        QCOMPARE(opened.at(1).path(), QStringLiteral("/privacy"));
        QTest::mouseClick(view.termsCheckbox(), Qt::LeftButton);
        QTest::mouseClick(view.listingCheckbox(), Qt::LeftButton);
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        QVERIFY(done);
        QCOMPARE(d.boolValue("rssListingConsent"), std::optional<bool>(true));
    }

    void pickerMarksTheChosenRowAndRestylesItself()
    {
        Defaults d(path());
        ThemeManager themes(d);
        ThemeSettingsView page(themes);
        new OrvantaThemeRoot(&page, themes);
        page.resize(560, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ThemePickerView* picker = page.picker();
        QVERIFY(picker->row(ThemeID::green)->isSelected());
        const QImage before = page.grab().toImage();
        QTest::mouseClick(picker->row(ThemeID::candy), Qt::LeftButton);
        QVERIFY(picker->row(ThemeID::candy)->isSelected());
        QVERIFY(!picker->row(ThemeID::green)->isSelected());
        QCOMPARE(d.stringValue("selectedThemeID", {}), QStringLiteral("candy"));
        QCOMPARE(page.palette().color(QPalette::Highlight), QColor("#D64A8C"));
        const QImage after = page.grab().toImage();
        // The page went from the dark forest to the light candy background.
        QVERIFY(after.pixelColor(3, 3).lightness() > before.pixelColor(3, 3).lightness() + 100);
        // Choosing the selected row again rewrites the key and leaves hasPicked alone.
        d.remove("selectedThemeID");
        QTest::mouseClick(picker->row(ThemeID::candy), Qt::LeftButton);
        QCOMPARE(d.stringValue("selectedThemeID", {}), QStringLiteral("candy"));
        QVERIFY(!d.contains("themePicked"));
        themes.setThemeID(ThemeID::green);
    }

    void swatchCardRadius()
    {
        QCOMPARE(ThemeSwatch(AppTheme::zorvai()).innerCardRadius(), 8 * 0.35);
        QCOMPARE(ThemeSwatch(AppTheme::candy()).innerCardRadius(), 8 * 1.6);
        QCOMPARE(ThemeSwatch(AppTheme::green()).innerCardRadius(), 8.0);
    }

    // A narrow page wraps the taglines and keeps every row, check mark included, in view.
    void narrowPickerWrapsInsteadOfCutting()
    {
        Defaults d(path());
        ThemeManager themes(d);
        ThemeSettingsView page(themes);
        page.resize(330, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (ThemeID id : themeid::allCases()) {
            ThemeRow* row = page.picker()->row(id);
            const QRect inPage(row->mapTo(&page, QPoint(0, 0)), row->size());
            QVERIFY2(page.rect().contains(inPage), qPrintable(themeid::rawValue(id)));
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text() != themeid::tagline(id))
                    continue;
                QVERIFY(label->wordWrap());
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                    qPrintable(label->text()));
            }
        }
    }

    void alertKeepsButtonOrderAndRoles()
    {
        QStringList ran;
        AlertDialog dialog("削除しますか?", "この操作は取り消せません。",
                           {{"削除", AlertDialog::Role::destructive, [&] { ran << "delete"; }},
                            {"キャンセル", AlertDialog::Role::cancel, [&] { ran << "cancel"; }}});
        QCOMPARE(dialog.buttons().size(), 2);
        QCOMPARE(dialog.buttons().at(0)->text(), QStringLiteral("削除"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.chosenIndex(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void segmentedControlSelectsOne()
    {
        SegmentedControl control({"収録", "編集", "公開"});
        QCOMPARE(control.currentIndex(), 0);
        int last = -1;
        connect(&control, &SegmentedControl::currentIndexChanged, [&](int i) { last = i; });
        QTest::mouseClick(control.segment(2), Qt::LeftButton);
        QCOMPARE(control.currentIndex(), 2);
        QCOMPARE(last, 2);
        QVERIFY(!control.segment(0)->isChecked());
    }
};

QUILTRA_TEST_MAIN(OnboardingTest)
#include "tst_Onboarding.moc"
