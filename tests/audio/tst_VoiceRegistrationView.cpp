/*
 * Drives the voice registration sheet through recording, naming, saving and closing, with a fake
 * recorder in place of the microphone. The view creates its recorder through factory(), and the
 * test steers that recorder through the shared Control: it sets the clock, calls tick() by hand
 * where the view should notice the time, and picks the failures. Takes are real audio files, so a
 * save runs the actual analysis and ends in a VoiceProfileStore. Most tests also check that the
 * take's file is gone once the sheet has finished with it.
 */
#include "audio/VoiceProfileStore.h"
#include "audio/VoiceRegistrationView.h"
#include "audio/VoiceTakeRecorder.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include "AudioTestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

namespace
{

// Writes a prepared take at start, or, like the real recorder whose M4A index comes
// last, only when it stops; its clock is set by the test.
class FakeRecorder final : public VoiceTakeRecorder
{
public:
    // Lives outside the recorder because the view owns the recorder: the test can change the clock
    // and count stops without reaching into the view.
    struct Control {
        double time = 0;
        bool refuse = false;
        bool refuseAfterCreating = false; // the file exists, then the device refuses
        bool silent = false;
        bool writesAtStop = false;
        int stops = 0;
    };
    // Keeps a reference, so the Control must outlive the recorder.
    explicit FakeRecorder(Control& control)
        : m_control(control)
    {
    }
    void start(const QString& path) override
    {
        if (m_control.refuse)
            throw QuiltraError(3, QStringLiteral("マイクが使えません"));
        // Throws before m_path is set, so a later stop() would not write a take into the file left
        // here; removing that file is up to the caller.
        if (m_control.refuseAfterCreating) {
            QFile(path).open(QIODevice::WriteOnly);
            throw QuiltraError(3, QStringLiteral("マイクが使えません"));
        }
        m_path = path;
        if (m_control.writesAtStop)
            QFile(path).open(QIODevice::WriteOnly); // an unfinished file
        else
            write();
    }
    void stop() override
    {
        // Counts every call, including one that has nothing to finish, so a test can require
        // exactly one stop.
        ++m_control.stops;
        if (m_control.writesAtStop && !m_path.isEmpty())
            write();
        // Forgetting the path keeps a second stop() from writing the file again after the view may
        // have deleted it.
        m_path.clear();
    }
    double currentTime() const override { return m_control.time; }

private:
    // Always three seconds of sound, whatever the clock says. A take refused as too short is
    // therefore judged by currentTime() and not by the length of its file.
    void write()
    {
        testaudio::write(m_path,
            { testaudio::sine(44100 * 3, 300, m_control.silent ? 0.0 : 0.4, 44100) }, 44100);
    }

    Control& m_control;
    QString m_path;
};

} // namespace

class TestVoiceRegistrationView : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    FakeRecorder::Control m_control;
    int m_counter = 0;

    // Every recorder made here shares m_control, so settings and the stop count carry over when a
    // view asks for a new one.
    VoiceRegistrationView::RecorderFactory factory()
    {
        return [this] { return std::make_unique<FakeRecorder>(m_control); };
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no clock value, refusal or stop count is left
    // from the previous one.
    void init() { m_control = {}; }

    void aShortTakeIsDiscarded()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("a.json")));
        VoiceProfileStore store(defaults);
        VoiceRegistrationView view(store, factory(), {});
        view.show();
        QCOMPARE(view.findChild<QLabel*>() != nullptr, true);
        QVERIFY(!view.saveButton()->isEnabled());
        QTest::mouseClick(view.recordButton(), Qt::LeftButton);
        QVERIFY(view.isRecording());
        // Copied now, because the view forgets the path when it discards the take and the file
        // still has to be looked up afterwards.
        const QString take = *view.recordedURL();
        QVERIFY(QFileInfo(take).fileName().startsWith(QStringLiteral("voice-")));
        QVERIFY(take.endsWith(QStringLiteral(".m4a")));
        // Save is offered while still recording, once there is a name.
        view.nameField()->setText(QStringLiteral("A"));
        QVERIFY(view.saveButton()->isEnabled());
        // Just below the two seconds a take needs. tick() passes the new time on without the test
        // having to wait.
        m_control.time = 1.9;
        view.tick();
        QTest::mouseClick(view.recordButton(), Qt::LeftButton);
        QVERIFY(!view.isRecording());
        QVERIFY(!view.recordedURL());
        QVERIFY(!QFile::exists(take));
        QCOMPARE(
            view.statusLine()->text(), QStringLiteral("もう少し長く話してください(2秒以上)。"));
        // The name is still in the field, so it is the missing take that disables the button.
        QVERIFY(!view.saveButton()->isEnabled());
    }

    void aTakeStopsAtSixSecondsAndIsSaved()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("b.json")));
        VoiceProfileStore store(defaults);
        int saved = 0;
        VoiceRegistrationView view(store, factory(), [&] { ++saved; });
        view.show();
        QTest::mouseClick(view.recordButton(), Qt::LeftButton);
        // Reaching six seconds ends the take from within tick(), without a click, and unlike a
        // short take it is kept.
        m_control.time = 6.0;
        view.tick();
        QVERIFY(!view.isRecording());
        QVERIFY(view.recordedURL());
        const QString take = *view.recordedURL();

        // White space alone does not count as a name, and around a real name it is trimmed: the
        // voice is found below without its spaces and tab.
        view.nameField()->setText(QStringLiteral(" \t "));
        QVERIFY(!view.saveButton()->isEnabled());
        view.nameField()->setText(QStringLiteral("  メインMC\t"));
        QVERIFY(view.saveButton()->isEnabled());
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        // The save is still under way when the click returns, and the button stays off meanwhile
        // so it cannot be started twice. The check that follows runs the event loop until the
        // callback has reported.
        QVERIFY(view.isSaving());
        QVERIFY(!view.saveButton()->isEnabled());
        QTRY_COMPARE(saved, 1);
        const auto profile = store.voiceProfile(QStringLiteral("メインMC"));
        QVERIFY(profile);
        QCOMPARE(profile->weights.size(), 513);
        QVERIFY(!QFile::exists(take));
        // A successful save closes the sheet and removes the recording; only the profile remains.
        QVERIFY(!view.isVisible());
    }

    void savingDuringATakeStopsItFirst_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("saved");
        QTest::newRow("long enough") << 3.0 << true;
        QTest::newRow("too short") << 1.5 << false;
    }
    void savingDuringATakeStopsItFirst()
    {
        QFETCH(double, seconds);
        QFETCH(bool, saved);
        Defaults defaults(m_dir.filePath(QStringLiteral("d%1.json").arg(++m_counter)));
        VoiceProfileStore store(defaults);
        int reported = 0;
        VoiceRegistrationView view(store, factory(), [&] { ++reported; });
        // The file stays empty until stop(), so analysing it before the recorder has stopped would
        // find no sound and the long row would fail.
        m_control.writesAtStop = true;
        view.toggleRecording();
        const QString take = *view.recordedURL();
        view.nameField()->setText(QStringLiteral("ゲスト"));
        m_control.time = seconds;
        QVERIFY(view.saveButton()->isEnabled());
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QVERIFY(!view.isRecording());
        // Saving must stop the take once and only once, even though closing the sheet afterwards
        // also ends a running take.
        QCOMPARE(m_control.stops, 1);
        if (saved) {
            QTRY_COMPARE(reported, 1);
            QVERIFY(store.voiceProfile(QStringLiteral("ゲスト")));
        } else {
            // The save is given up before any analysis starts: 1.5 s is under the limit, so the
            // hint appears and nothing is stored.
            QVERIFY(!view.isSaving());
            QCOMPARE(*view.status(), QStringLiteral("もう少し長く話してください(2秒以上)。"));
            QVERIFY(store.loadVoiceProfiles().isEmpty());
        }
        QVERIFY(!QFile::exists(take));
    }

    // However the sheet goes without saving, the take stops and its file goes too.
    void closingWithoutSavingDiscardsTheTake_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("window's close button") << QStringLiteral("close");
        QTest::newRow("closed with its window") << QStringLiteral("destroyed");
    }
    void closingWithoutSavingDiscardsTheTake()
    {
        QFETCH(QString, how);
        Defaults defaults(m_dir.filePath(QStringLiteral("e%1.json").arg(++m_counter)));
        VoiceProfileStore store(defaults);
        // Held by pointer so that one row can destroy the sheet without closing it first.
        auto view = std::make_unique<VoiceRegistrationView>(store, factory(), nullptr);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->toggleRecording();
        QVERIFY(view->isRecording());
        const QString take = *view->recordedURL();
        QVERIFY(QFile::exists(take));
        // With the focus in the text field, Escape has to get past the field to reach the sheet.
        view->nameField()->setFocus();
        if (how == QStringLiteral("escape"))
            QTest::keyClick(view->nameField(), Qt::Key_Escape);
        else if (how == QStringLiteral("close"))
            view->close();
        else
            view.reset();
        // After the destroyed row there is no view left to ask; the stop count and the file below
        // are checked for every row.
        if (view) {
            QVERIFY(!view->isVisible());
            QVERIFY(!view->isRecording());
            QVERIFY(!view->recordedURL());
        }
        QCOMPARE(m_control.stops, 1);
        QVERIFY(!QFile::exists(take));
    }

    // Another theme picked while the sheet is open: its texts take the new ink (the
    // dark theme's pale ink was unreadable on a light one).
    void anotherThemeRestylesTheSheet_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeRestylesTheSheet()
    {
        QFETCH(ThemeID, theme);
        Defaults defaults(m_dir.filePath(QStringLiteral("t%1.json").arg(++m_counter)));
        ThemeManager themes(defaults);
        // What the application does with every theme change.
        const auto pick = [&](ThemeID id) {
            themes.setThemeID(id);
            // The palette belongs to the whole application, so widgets that are already open are
            // affected too.
            QApplication::setPalette(OrvantaThemeRoot::paletteFor(themes.theme()));
        };
        pick(ThemeID::green);
        VoiceProfileStore store(defaults);
        VoiceRegistrationView view(store, factory(), {});
        view.show();
        // Finds a label by its text and returns the colour it would draw with. If no label
        // matches, the colour is invalid and the comparison fails. Polishing first makes sure
        // pending style changes are in the palette.
        const auto ink = [&](const QString& text) {
            for (QLabel* label : view.findChildren<QLabel*>())
                if (label->text() == text) {
                    label->ensurePolished();
                    return label->palette().color(QPalette::WindowText);
                }
            return QColor();
        };
        const QString title = QStringLiteral("声を登録");
        const QString state = QStringLiteral("タップして録音");
        QCOMPARE(ink(title), AppTheme::forID(ThemeID::green).ink);
        pick(theme);
        QTRY_COMPARE(ink(title), AppTheme::forID(theme).ink);
        // rgb() leaves out the alpha value, so this line may be drawn fainter than the title as
        // long as its base colour is the theme's ink.
        QCOMPARE(ink(state).rgb(), AppTheme::forID(theme).ink.rgb());
        // Puts the first theme's palette back, since it would otherwise stay in force for the
        // tests that follow.
        pick(ThemeID::green);
    }

    // A device that refuses after the recorder made its file: no empty take is left.
    void aRefusedStartLeavesNoFile()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("r.json")));
        VoiceProfileStore store(defaults);
        VoiceRegistrationView view(store, factory(), {});
        const QDir temp(AppPaths::temporaryFolder());
        const QStringList filter { QStringLiteral("voice-*") };
        // The view gives no path after a refused start, so the folder is compared before and
        // after. Takes left there by something else do not disturb the check.
        const QStringList before = temp.entryList(filter, QDir::Files);
        m_control.refuseAfterCreating = true;
        view.toggleRecording();
        QVERIFY(!view.isRecording());
        QVERIFY(!view.recordedURL());
        // The status joins a fixed text and the message of the exception the recorder threw.
        QCOMPARE(*view.status(), QStringLiteral("録音を開始できませんでした: マイクが使えません"));
        QCOMPARE(temp.entryList(filter, QDir::Files), before);
    }

    // The name field is wide enough for its placeholder and a typical name: it was as
    // narrow as its own size hint and cut the placeholder short.
    void theNameFieldShowsItsPlaceholderWhole()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("w.json")));
        // The application's font, whose Japanese glyphs are wider than its Latin ones.
        const QFont before = QApplication::font();
        QApplication::setFont(
            OrvantaThemeRoot::themedFont(before, AppTheme::forID(ThemeID::green)));
        // Restores the font even when a failed check returns from the test early.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        VoiceProfileStore store(defaults);
        VoiceRegistrationView view(store, factory(), {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLineEdit* field = view.nameField();
        const int text = field->fontMetrics().horizontalAdvance(field->placeholderText());
        // Frame and text margins of the field on both sides.
        QVERIFY2(field->width() - 16 >= text,
            qPrintable(QStringLiteral("%1 wide for %2").arg(field->width()).arg(text)));
        // An upper bound as well, so the field is not simply stretched: with the 16 pixels of
        // margin, it has room for text up to 264 pixels wide.
        QVERIFY(field->width() <= 280);
    }

    void failuresAreShown()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("c.json")));
        VoiceProfileStore store(defaults);
        VoiceRegistrationView view(store, factory(), {});
        m_control.refuse = true;
        view.toggleRecording();
        QVERIFY(!view.isRecording());
        QCOMPARE(*view.status(), QStringLiteral("録音を開始できませんでした: マイクが使えません"));

        // The same view must be able to record after a refusal. This take is long enough but
        // silent, so it passes the length check and fails only in the analysis.
        m_control.refuse = false;
        m_control.silent = true;
        view.toggleRecording();
        m_control.time = 3;
        view.tick();
        view.toggleRecording();
        view.nameField()->setText(QStringLiteral("B"));
        view.save();
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(
            *view.status(), QStringLiteral("声をうまく解析できませんでした。録り直してください。"));
        // A failed analysis keeps the take, unlike a short one, and stores no voice. Cancelling
        // then removes the file.
        QVERIFY(view.recordedURL());
        QVERIFY(store.loadVoiceProfiles().isEmpty());

        const QString take = *view.recordedURL();
        view.cancel();
        QVERIFY(!QFile::exists(take));
    }
};

QUILTRA_TEST_MAIN(TestVoiceRegistrationView)
#include "tst_VoiceRegistrationView.moc"
