#include "MixerFixture.h"
#include "editor/ProjectView.h"
#include "editor/mixer/ChannelStripView.h"
#include "editor/mixer/MainStripView.h"
#include "editor/mixer/MemorySaveDialog.h"
#include "editor/mixer/MiniSlider.h"
#include "editor/mixer/MixerConsole.h"
#include "editor/mixer/MixerHeaderView.h"
#include "editor/mixer/MixerView.h"
#include "editor/mixer/StripRules.h"
#include "editor/mixer/StripToggle.h"
#include "editor/mixer/VerticalFader.h"
#include "editor/mixer/VerticalLevelMeter.h"
#include "recording/RecordingEngine.h"
#include "support/TestMain.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

namespace
{

// Writes a picture only when the environment variable names a directory, so an ordinary run leaves
// no files. The result of save() is ignored: a missing directory does not fail a test.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QStringList titles(const MixerView& view)
{
    QStringList out;
    for (const ChannelStripView* s : view.stripViews())
        out.append(s->title());
    return out;
}

// Sends the event straight to the widget, bypassing hit testing, so a position outside it arrives
// too, as in a drag that leaves the fader. A move has no button of its own; what is held goes in
// the last argument, which on a release no longer contains the left button.
void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses the fader at its unity height, moves through ys and lets go at the last.
void dragFader(VerticalFader* fader, const QList<double>& ys)
{
    // The middle of the height is 1.0 on a range of 0 to 2. The list of heights must not be empty,
    // since the release takes its last entry.
    const double x = fader->width() / 2.0;
    mouse(fader, QEvent::MouseButtonPress, QPointF(x, fader->height() / 2.0), Qt::LeftButton);
    for (double y : ys)
        mouse(fader, QEvent::MouseMove, QPointF(x, y), Qt::LeftButton);
    mouse(fader, QEvent::MouseButtonRelease, QPointF(x, ys.last()), Qt::NoButton);
}

// Scrolls every scroll area around w until w shows whole, innermost first.
void scrollTo(QWidget* w)
{
    for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent))
            scroll->ensureWidgetVisible(w, 0, 0);
    }
    // Lets pending layout and scroll work finish before the caller measures positions.
    QCoreApplication::processEvents();
}

// A strip alone whose owner writes every change back, as the panel does.
struct LoneStrip {
    // The callbacks capture this, so the object has to stay where it was built. Because each
    // change is passed back through setStrip(), a second click or a later move starts from the
    // stored value, and the labels show what the owner kept.
    LoneStrip()
        : view(QStringLiteral("CH 1"))
    {
        view.setStrip(ChannelStrip::defaultStrip(0, 4));
        view.onChange = [this](const ChannelStrip& s, bool editing) {
            changes.append({ s, editing });
            view.setStrip(s);
        };
        view.onCueToggle = [this] { ++cues; };
        // No parent layout sizes this strip, so it takes its own size hint; faderRelease() relies
        // on that giving a fader 100 high.
        view.adjustSize();
        view.show();
    }
    ChannelStripView view;
    QList<QPair<ChannelStrip, bool>> changes;
    int cues = 0;
};

// Adds the track and returns the model in one expression, so that OpenMixer can do both in its
// initialiser list, before the view is built.
ProjectViewModel& withTrack(MixerWindow& w, int channels)
{
    w.addTrack(channels);
    return *w.model;
}

// An expanded mixer on a shown window over a project of channels.
struct OpenMixer {
    explicit OpenMixer(int channels, bool themed = false)
        : view(withTrack(w, channels), nullptr)
    {
        if (themed)
            new OrvantaThemeRoot(&view, themes);
        view.setExpanded(true);
        view.resize(700, 420);
        view.show();
    }
    // The order of these members matters. The view is built from w, and themes from its defaults,
    // so w comes first; in the reverse order of destruction the view goes before the theme manager
    // and model it uses.
    MixerWindow w;
    ThemeManager themes { *w.defaults };
    MixerView view;
};

} // namespace

class MixerViewTest : public QObject
{
    Q_OBJECT
private:
    // Holds the test devices' files; a member, so the directory lives until the last test is done.
    QTemporaryDir m_devices;

private Q_SLOTS:
    // QtTest runs this once before the other slots and skips them if it fails. The sixteen-channel
    // device is fed here in addition to what useTestDevices() prepares.
    void initTestCase()
    {
        QVERIFY(mixertest::useTestDevices(m_devices));
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic16, m_devices.filePath(QStringLiteral("studio_mic16.raw")), 30.0));
    }

    // Every strip, however many, can be reached and worked in the window at its
    // smallest and larger: its controls show whole, nothing lies over its fader, and
    // the fader follows a drag. The channels arrive after the window is laid out, as a
    // chosen device or an opened take brings them.
    void everyStripIsUsableInTheWindow_data()
    {
        QTest::addColumn<QString>("input"); // a test device, or empty for a take
        QTest::addColumn<int>("channels");
        QTest::addColumn<QSize>("size"); // empty: the window's smallest
        QTest::addColumn<QString>("theme");
        // An invalid QSize stands for the smallest window, because its real size is known only
        // once the window exists. Its width is -1, so it also takes the single-theme branch below.
        const QList<std::pair<QString, QSize>> sizes { { QStringLiteral("smallest"), QSize() },
            { QStringLiteral("1280x800"), QSize(1280, 800) },
            { QStringLiteral("1920x1080"), QSize(1920, 1080) } };
        for (const auto& [name, size] : sizes) {
            // The largest window in every theme; the others in the first.
            const QStringList themes = size.width() == 1920
                ? QStringList { QStringLiteral("green"), QStringLiteral("candy"),
                      QStringLiteral("zorvai") }
                : QStringList { QStringLiteral("green") };
            for (const QString& theme : themes) {
                // Kept in a variable because the rows are formatted from its raw pointer. Five
                // pairs of size and theme, with four editor and two recording rows each, make 30
                // rows, with tags such as "editor 4 ch 1280x800 green".
                const QByteArray where = (name + QLatin1Char(' ') + theme).toUtf8();
                for (int channels : { 1, 4, 16, 32 })
                    QTest::addRow("editor %d ch %s", channels, where.constData())
                        << QString() << channels << size << theme;
                QTest::addRow("recording 4 ch %s", where.constData())
                    << fixtures::kTestMic4.name << 4 << size << theme;
                QTest::addRow("recording 16 ch %s", where.constData())
                    << fixtures::kTestMic16.name << 16 << size << theme;
            }
        }
    }

    void everyStripIsUsableInTheWindow()
    {
        QFETCH(QString, input);
        QFETCH(int, channels);
        QFETCH(QSize, size);
        QFETCH(QString, theme);
        MixerWindow w;
        // Written before the theme manager is made from the same defaults, so the row's theme is
        // in place when it starts.
        w.defaults->setString(QStringLiteral("selectedThemeID"), theme);
        ThemeManager themes(*w.defaults);
        // Stays null for the editor rows, and the mixer is then given a null engine. Declared
        // before the window, so the mixer inside the window is destroyed first and never outlives
        // the engine it points to.
        std::unique_ptr<RecordingEngine> engine;
        if (!input.isEmpty()) {
            engine = std::make_unique<RecordingEngine>(*w.defaults);
            engine->refreshDevices();
        }
        TourAnchors anchors;
        EditorSlots slots;
        MixerView* mixer = nullptr;
        // The window calls this to build its mixer, and the captured pointer is how the test gets
        // hold of it.
        slots.mixer = [&](ProjectViewModel& model, QWidget* parent) {
            mixer = new MixerView(model, engine.get(), parent);
            return mixer;
        };
        ProjectView window(*w.model, anchors, slots);
        new OrvantaThemeRoot(&window, themes);
        window.resize(1100, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(mixer->disclosureButton(), Qt::LeftButton);
        QVERIFY(mixer->isExpanded());
        if (engine) {
            // The device must be chosen before the input starts. Both branches bring in the
            // channels after the panel was opened, so the strips have to appear in an existing
            // layout.
            engine->setInputDevice(mixertest::deviceId(input));
            engine->startInput();
            QVERIFY(engine->isMonitoring());
        } else {
            w.addTrack(channels);
        }
        QCOMPARE(mixer->channelCountText(), QStringLiteral("%1ch").arg(channels));
        QVERIFY(!mixer->stripViews().isEmpty());
        // The minimum is asked for now, with the strips present, so it takes in whatever room they
        // claim.
        window.resize(size.isEmpty() ? window.minimumSizeHint() : size);
        // The new strips reach the window's layout over a few turns of the event loop.
        QTest::qWait(200);
        if (w.tour.isActive())
            w.tour.end(false); // the first-edit tour, not what this looks at
        // The row's tag becomes the file name with dashes for spaces, as in
        // "window-editor-4-ch-smallest-green".
        saveShot(window,
            QStringLiteral("window-")
                + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-'));
        for (ChannelStripView* strip : mixer->stripViews()) {
            // The fader stands last on purpose for what follows: the loop scrolls to each control
            // in turn, so it ends with the fader in view, ready for the hit tests and the drag.
            const QList<QWidget*> controls { strip->gainSlider(), strip->hiSlider(),
                strip->midSlider(), strip->loSlider(), strip->panSlider(), strip->muteButton(),
                strip->soloButton(), strip->cueButton(), strip->meter(), strip->fader() };
            for (QWidget* control : controls) {
                // Scrolled to as a user would: the strip row sideways, the panel down.
                scrollTo(control);
                const QString what
                    = strip->title() + QStringLiteral(": ") + control->metaObject()->className();
                QVERIFY2(control->isVisible(), qPrintable(what));
                // The visible region is clipped by the parents, so a control cut off by a scroll
                // area's edge has a smaller bounding rectangle than its own.
                QVERIFY2(
                    control->visibleRegion().boundingRect() == control->rect(), qPrintable(what));
                const QRect inWindow(control->mapTo(&window, QPoint()), control->size());
                QVERIFY2(window.rect().contains(inWindow), qPrintable(what));
            }
            VerticalFader* fader = strip->fader();
            const QPoint low(fader->width() / 2, fader->height() - 2);
            const QPoint high(fader->width() / 2, 2);
            // childAt() returns the topmost widget at a point; anything lying over either end of
            // the fader would be returned in its place.
            QCOMPARE(window.childAt(fader->mapTo(&window, low)), fader);
            QCOMPARE(window.childAt(fader->mapTo(&window, high)), fader);
            // From near the bottom to near the top: on a fader 100 high, y = 2 means 1.96, well
            // over half a unit above the default gain of 1.0. The strip is read again afterwards,
            // so its view must survive its own edit and not be rebuilt by it.
            const double before = strip->strip().gain;
            mouse(fader, QEvent::MouseButtonPress, low, Qt::LeftButton);
            mouse(fader, QEvent::MouseMove, high, Qt::LeftButton);
            mouse(fader, QEvent::MouseButtonRelease, high, Qt::NoButton);
            QVERIFY2(strip->strip().gain > before + 0.5, qPrintable(strip->title()));
        }
        if (engine)
            engine->stopInput();
    }

    // A new project in recording mode on the four-channel test device, as a user
    // meets it: the label, the strips with their meters, a cue, "停止", and a switch
    // to the two-channel device while the input runs.
    void newProjectOnTheTestDevices()
    {
        MixerWindow w;
        RecordingEngine engine(*w.defaults);
        engine.refreshDevices();
        // Here the input runs before the window exists, the opposite of the test above, so the
        // mixer must pick up a running engine when it is built.
        engine.setInputDevice(mixertest::deviceId(QStringLiteral("studio_mic4")));
        engine.startInput();
        QVERIFY(engine.isMonitoring());

        TourAnchors anchors;
        EditorSlots slots;
        MixerView* mixer = nullptr;
        slots.mixer = [&](ProjectViewModel& model, QWidget* parent) {
            mixer = new MixerView(model, &engine, parent);
            return mixer;
        };
        ProjectView window(*w.model, anchors, slots);
        ThemeManager themes(*w.defaults);
        new OrvantaThemeRoot(&window, themes);
        window.resize(1100, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(mixer);
        QVERIFY(!mixer->isExpanded());
        QCOMPARE(mixer->channelCountText(), QStringLiteral("4ch"));
        QCOMPARE(mixer->statusText(), QStringLiteral("モニタリング中"));
        saveShot(window, QStringLiteral("01-collapsed"));

        QTest::mouseClick(mixer->disclosureButton(), Qt::LeftButton);
        QVERIFY(mixer->isExpanded());
        QCOMPARE(titles(*mixer), (QStringList { "CH 1", "CH 2", "CH 3", "CH 4" }));
        QVERIFY(mixer->metersRunning());
        // Half-scale tones: every meter shows an amber level, the Main one too.
        for (ChannelStripView* strip : mixer->stripViews())
            QTRY_COMPARE(striprules::meterTone(strip->level()), striprules::MeterTone::amber);
        // The level comes in after some turns of the event loop, so this polls until a value
        // arrives or the time limit passes.
        QTRY_VERIFY(mixer->mainStrip()->meter()->level() > 0);
        QCOMPARE(
            mixer->header()->devicePicker()->currentText(), QStringLiteral("studio_mic4(4ch)"));
        saveShot(window, QStringLiteral("02-open-studio_mic4"));

        ChannelStripView* second = mixer->stripViews()[1];
        QTest::mouseClick(second->cueButton(), Qt::LeftButton);
        // Channels are counted from 0, so the second strip selects channel 1.
        QCOMPARE(engine.monitor().code(), MonitorSelection::single(1).code());
        QCOMPARE(mixer->statusText(), QStringLiteral("キュー中"));
        QVERIFY(second->isCued());
        QVERIFY(second->cueButton()->isOn());
        // The accessible name states what a press would do now, so on a cued strip it offers to
        // stop the monitor.
        QCOMPARE(second->cueButton()->accessibleName(),
            QStringLiteral("このチャンネルのモニターを停止"));
        QVERIFY(mixer->header()->monitorControls()->isVisible());
        saveShot(*mixer, QStringLiteral("03-cued-channel-2"));

        // Stopping the monitor clears the selection but not the input, so the status falls back
        // from cued to monitoring and the strips stay.
        QTest::mouseClick(mixer->header()->stopMonitorButton(), Qt::LeftButton);
        QVERIFY(engine.monitor().isOff());
        QCOMPARE(mixer->statusText(), QStringLiteral("モニタリング中"));
        QVERIFY(!second->isCued());
        QVERIFY(!mixer->header()->monitorControls()->isVisible());

        // Another device while the input runs and channel 2 is cued.
        QTest::mouseClick(second->cueButton(), Qt::LeftButton);
        QComboBox* picker = mixer->header()->devicePicker();
        const int two = picker->findText(QStringLiteral("studio_mic2(2ch)"));
        QVERIFY(two >= 0);
        picker->setCurrentIndex(two);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the test sends it by hand.
        Q_EMIT picker->activated(two);
        QVERIFY(engine.isMonitoring());
        // The cue must not carry over: channel 1 exists on the new device too, and would otherwise
        // be heard there unasked.
        QVERIFY(engine.monitor().isOff());
        QCOMPARE(titles(*mixer), (QStringList { "L", "R" }));
        QCOMPARE(mixer->channelCountText(), QStringLiteral("2ch"));
        QCOMPARE(picker->currentText(), QStringLiteral("studio_mic2(2ch)"));
        // The strips are fetched again, since the pointer kept in "second" belongs to the row of
        // the previous device and may no longer be valid.
        QVERIFY(!mixer->stripViews()[1]->isCued());
        for (ChannelStripView* strip : mixer->stripViews())
            QTRY_VERIFY(strip->level() > 0);
        saveShot(window, QStringLiteral("04-switched-to-studio_mic2"));
        engine.stopInput();
        // The meters may stop a little later than the input, so this polls instead of checking at
        // once.
        QTRY_VERIFY(!mixer->metersRunning());
    }

    void noDevice()
    {
        MixerWindow w;
        // No track and no engine make the channel count 0. The count text is then empty instead of
        // "0ch", and the message takes the place of the strips.
        MixerView view(*w.model, nullptr);
        view.resize(700, 200);
        view.show();
        view.setExpanded(true);
        QCOMPARE(view.channelCountText(), QString());
        QVERIFY(view.noDeviceLabel()->isVisible());
        QCOMPARE(view.noDeviceLabel()->text(), QStringLiteral("入力デバイスが見つかりません"));
        QVERIFY(view.stripViews().isEmpty());
        QVERIFY(!view.header()->memoryButton()->isEnabled());
        QVERIFY(!view.header()->flattenButton()->isVisible());
        QVERIFY(!view.metersRunning());
        saveShot(view, QStringLiteral("05-no-device"));
    }

    // One channel gets no flatten button; twelve show the four microphones.
    void stripsFollowTheTrack()
    {
        MixerWindow w;
        w.addTrack(1);
        MixerView view(*w.model, nullptr);
        view.setExpanded(true);
        view.show();
        QVERIFY(!view.header()->flattenButton()->isVisible());
        // The count changes under a view that is already shown. The strips must follow the
        // project's change by themselves; the test does nothing to refresh them.
        w.document.updateProject(nullptr, [](PodProject& p) { p.tracks[0].channelCount = 12; });
        QCOMPARE(titles(view), (QStringList { "Mic 1", "Mic 2", "Mic 3", "Mic 4" }));
        QVERIFY(view.header()->flattenButton()->isVisible());
        QVERIFY(view.mainStrip()->isVisible());
        saveShot(view, QStringLiteral("06-twelve-channels"));
    }

    // The fader as the hand moves it: released values and the text below it.
    void faderRelease_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("released at 1.04") << 48.0 << 1.0 << "1.00";
        QTest::newRow("released at 0.93") << 53.5 << 0.93 << "0.93";
        QTest::newRow("above the top") << -40.0 << 2.0 << "2.00";
        QTest::newRow("below the bottom") << 160.0 << 0.0 << "0.00";
    }
    void faderRelease()
    {
        QFETCH(double, y);
        QFETCH(double, value);
        QFETCH(QString, text);
        LoneStrip s;
        // The heights in the table hold only for a fader of 100 points, where one point is 0.02:
        // released at 48 it stands at 1.04, which snaps to 1.00.
        QCOMPARE(s.view.fader()->height(), 100);
        dragFader(s.view.fader(), { 70.0, y });
        // Two moves and the release make at least three reports. The flag is true while the hand
        // is on the fader and false exactly once, in the last report, which is how the owner knows
        // that the gesture is over.
        QVERIFY(s.changes.size() >= 3);
        QVERIFY(s.changes.last().second == false);
        for (qsizetype i = 0; i + 1 < s.changes.size(); ++i)
            QVERIFY(s.changes[i].second);
        QVERIFY(qAbs(s.changes.last().first.gain - value) < 1e-9);
        QCOMPARE(s.view.gainLabel()->text(), text);
        QVERIFY(!s.view.fader()->isDragging());
    }

    // Slider values are snapped before onChange; the texts follow the stored value.
    void sliders_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // The inner slider works in whole thousandths: 50 is 0.05 and 3200 is 3.2. The expected
        // value is the one after snapping, so 400 on HI is stored as 0.
        QTest::newRow("PAN 0.05") << "PAN" << 50 << 0.0 << "C";
        QTest::newRow("PAN -0.5") << "PAN" << -500 << -0.5 << "L50";
        QTest::newRow("PAN 0.3") << "PAN" << 300 << 0.3 << "R30";
        QTest::newRow("HI 0.4") << "HI" << 400 << 0.0 << "0";
        QTest::newRow("HI 3.2") << "HI" << 3200 << 3.2 << "+3";
        QTest::newRow("HI -0.6") << "HI" << -600 << -0.6 << "-1";
        QTest::newRow("GAIN 1.37") << "GAIN" << 1370 << 1.37 << "1.37";
    }
    void sliders()
    {
        QFETCH(QString, control);
        QFETCH(int, raw);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        LoneStrip s;
        // Any name other than PAN and HI means the gain slider, whose value lands in the strip's
        // trim; the strip's gain belongs to the fader.
        MiniSlider* slider = control == QLatin1String("PAN") ? s.view.panSlider()
            : control == QLatin1String("HI")                 ? s.view.hiSlider()
                                                             : s.view.gainSlider();
        // Pressing, setting and releasing by code gives the signals of a drag without depending on
        // where the handle is drawn.
        slider->slider()->setSliderDown(true);
        slider->slider()->setValue(raw);
        slider->slider()->setSliderDown(false);
        QCOMPARE(s.changes.size(), 2); // one live change, then the release
        QVERIFY(s.changes[0].second);
        QVERIFY(!s.changes[1].second);
        const ChannelStrip& last = s.changes.last().first;
        const double got = control == QLatin1String("PAN") ? last.pan
            : control == QLatin1String("HI")               ? last.eqTreble
                                                           : last.trim;
        QCOMPARE(got, stored);
        QCOMPARE(slider->display(), shown);
    }

    // A key step is a whole gesture: a value, then the release.
    void keyStepIsOneGesture()
    {
        LoneStrip s;
        s.view.gainSlider()->slider()->setFocus();
        QTest::keyClick(s.view.gainSlider()->slider(), Qt::Key_Right);
        // A key has no release of the handle, so the slider must close the gesture itself. Without
        // the second report the owner would go on treating the edit as live.
        QCOMPARE(s.changes.size(), 2);
        QVERIFY(s.changes[0].second);
        QVERIFY(!s.changes[1].second);
        QCOMPARE(s.changes[1].first.trim, 1.1);
    }

    void muteAndSoloAreOneShots()
    {
        LoneStrip s;
        QTest::mouseClick(s.view.muteButton(), Qt::LeftButton);
        QTest::mouseClick(s.view.muteButton(), Qt::LeftButton);
        QTest::mouseClick(s.view.soloButton(), Qt::LeftButton);
        // One click, one report, with the editing flag already false, as there is nothing to drag.
        // The second click turns the mute off again because the first result was written back to
        // the strip.
        QCOMPARE(s.changes.size(), 3);
        QVERIFY(s.changes[0].first.isMuted && !s.changes[0].second);
        QVERIFY(!s.changes[1].first.isMuted && !s.changes[1].second);
        QVERIFY(s.changes[2].first.isSolo);
        QVERIFY(s.view.soloButton()->isOn());
    }

    void disabledStripStillCues()
    {
        LoneStrip s;
        s.view.setControlsEnabled(false);
        QVERIFY(!s.view.gainSlider()->isEnabled());
        QTest::mouseClick(s.view.muteButton(), Qt::LeftButton);
        QVERIFY(s.changes.isEmpty());
        // Cueing changes what is heard, not the strip, so it has to work while editing is
        // disabled, and it goes through its own callback.
        QTest::mouseClick(s.view.cueButton(), Qt::LeftButton);
        QCOMPARE(s.cues, 1);
        saveShot(s.view, QStringLiteral("07-strip-disabled"));
    }

    // Without PAN, and in the Main column, the fader rows line up.
    void faderRowsLineUp()
    {
        OpenMixer m(2, true); // the window's fonts change the heights
        MixerView& view = m.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ChannelStripView* right = view.stripViews()[1];
        // Concealing has to keep the slider's room in the layout; if the row were removed, the
        // fader below would move up and out of line with its neighbours. The concealed slider is
        // also disabled, so it cannot be operated unseen.
        right->setShowPan(false);
        QCoreApplication::processEvents();
        // Heights are compared in the view's coordinates, since the rows have different parents.
        const auto top = [&view](QWidget* row) { return row->mapTo(&view, QPoint(0, 0)).y(); };
        QCOMPARE(top(right->faderRow()), top(view.stripViews()[0]->faderRow()));
        QCOMPARE(top(view.mainStrip()->faderRow()), top(right->faderRow()));
        QVERIFY(right->panSlider()->isConcealed());
        QVERIFY(!right->panSlider()->isEnabled());
    }

    void meterPaintsAndSpeaks_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("filledFrom"); // first filled row of 100, or 100 for none
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("full, coral") << 1.0f << 0 << colors::brandCoral() << "0 デシベル";
        // The meter is 100 rows high and fills from the bottom. Half scale covers 87.45 of them,
        // which leaves about 12.5 empty, so the first fully filled row is 13.
        QTest::newRow("half, amber 87.5 %") << 0.5f << 13 << colors::brandAmber() << "-6 デシベル";
        QTest::newRow("silent") << 0.0001f << 100 << QColor() << "無音";
    }
    void meterPaintsAndSpeaks()
    {
        QFETCH(float, level);
        QFETCH(int, filledFrom);
        QFETCH(QColor, bar);
        QFETCH(QString, spoken);
        VerticalLevelMeter meter;
        meter.resize(6, 100);
        meter.setLevel(level);
        const QImage image = meter.grab().toImage();
        if (filledFrom < 100) {
            // A row halfway down the filled part, (13 + 100) / 2 = 56 for half scale, is well
            // clear of the blurred edge. Column 3 is the middle of the 6.
            const QColor mid = image.pixelColor(3, (filledFrom + 100) / 2);
            QCOMPARE(mid.rgb(), bar.rgb());
        }
        // Looks 6 rows above the edge, so a full meter, with nothing above its bar, is left out.
        // For silence this is row 94, which shows that not even the foot of the meter is lit.
        if (filledFrom > 10) {
            const QColor above = image.pixelColor(3, filledFrom - 6);
            QVERIFY(above.rgb() != colors::brandAmber().rgb());
            QVERIFY(above.rgb() != colors::brandCoral().rgb());
        }
        QAccessibleInterface* spoken_ = QAccessible::queryAccessibleInterface(&meter);
        QVERIFY(spoken_);
        QCOMPARE(spoken_->text(QAccessible::Name), QStringLiteral("入力レベル"));
        QCOMPARE(spoken_->text(QAccessible::Value), spoken);
    }

    // The Main fader: one drag, one step, whatever the values between.
    void mainFaderDragIsOneStep()
    {
        OpenMixer m(2);
        MixerWindow& w = m.w;
        MixerView& view = m.view;
        VerticalFader* fader = view.mainStrip()->fader();
        QCOMPARE(fader->height(), 100);
        // Ends at 25, which is 2 × (1 − 0.25) = 1.5. The six moves pass through other gains, from
        // 1.1 on, yet they must merge into a single undo step that leads straight back to 1.0.
        dragFader(fader, { 45, 40, 33, 30, 27, 25 });
        QCOMPARE(w.document.project().masterGain, 1.5);
        QCOMPARE(view.mainStrip()->gainLabel()->text(), QStringLiteral("1.50"));
        QCOMPARE(w.undo.count(), 1);
        w.undo.undo();
        QCOMPARE(w.document.project().masterGain, 1.0);
        QCOMPARE(view.mainStrip()->gainLabel()->text(), QStringLiteral("1.00"));
        w.undo.redo();
        QCOMPARE(w.document.project().masterGain, 1.5);
    }

    // Save through the dialog, then the menu as a user sees it; deleting the last
    // memory leaves the empty line and no "削除".
    void memoryMenu()
    {
        OpenMixer m(2);
        MixerView& view = m.view;
        QMenu* menu = view.header()->memoryMenu();
        // Reads the menu afresh on each call, since its actions change as memories are saved and
        // deleted. Separators have no text, so a dash marks their place.
        const auto texts = [menu] {
            QStringList out;
            for (QAction* a : menu->actions())
                out.append(a->isSeparator() ? QStringLiteral("—") : a->text());
            return out;
        };
        QCOMPARE(texts(),
            (QStringList { "保存されたメモリーはありません", "—", "現在の設定を保存…", "—",
                "リセット(初期値に戻す)" }));

        view.header()->presentSaveDialog();
        // Reached while the dialog is still open, so presentSaveDialog() must return at once
        // instead of waiting for an answer. The search starts at the top window, wherever below it
        // the dialog is parented.
        auto* dialog = view.window()->findChild<MemorySaveDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("ミキサーメモリーを保存"));
        QCOMPARE(dialog->nameField()->placeholderText(), QStringLiteral("名前(例: 通常収録)"));
        // The blanks at both ends test the trimming, and the & tests the menu text: a single one
        // would mark a shortcut letter and vanish, so the action has to carry it doubled while the
        // memory keeps it single.
        dialog->nameField()->insert(QStringLiteral("  R&B 収録\t"));
        saveShot(*dialog, QStringLiteral("08-save-dialog"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(view.console().memories().size(), 1);
        QCOMPARE(view.console().memories().first().name, QStringLiteral("R&B 収録"));
        QCOMPARE(texts(),
            (QStringList { "R&&B 収録(2ch)", "—", "現在の設定を保存…", "削除", "—",
                "リセット(初期値に戻す)" }));
        // popup() returns immediately, whereas exec() would hold the test until the menu closed.
        menu->popup(view.header()->memoryButton()->mapToGlobal(QPoint(0, 24)));
        QTRY_VERIFY(menu->isVisible());
        saveShot(*menu, QStringLiteral("09-memory-menu"));
        menu->hide();

        // With one memory saved the actions are the memory, a separator, the save entry and then
        // the delete entry, hence index 3. Its submenu lists the memories to delete.
        QMenu* remove = menu->actions()[3]->menu();
        QVERIFY(remove);
        remove->actions().first()->trigger();
        QVERIFY(view.console().memories().isEmpty());
        QVERIFY(texts().first() == QStringLiteral("保存されたメモリーはありません"));
        QVERIFY(!texts().contains(QStringLiteral("削除")));
    }

    // Another theme picked while the panel is shown: the disclosure's symbols take the
    // new ink (the dark theme's pale ink vanished on a light one).
    void anotherThemeTintsTheDisclosure_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeTintsTheDisclosure()
    {
        QFETCH(ThemeID, theme);
        OpenMixer m(2, true);
        // The colour of each symbol's most opaque pixel.
        const auto tints = [&] {
            QList<QColor> out;
            for (QLabel* label : m.view.disclosureButton()->findChildren<QLabel*>()) {
                // Labels without a picture and those hidden inside the button are skipped.
                // isVisibleTo() asks about the button alone, so the state of the window plays no
                // part.
                const QImage image = label->pixmap().toImage();
                if (image.isNull() || !label->isVisibleTo(m.view.disclosureButton()))
                    continue;
                // Starts fully transparent, so any drawn pixel replaces it. The most opaque pixel
                // carries the tint most exactly; the soft edges of a symbol lose precision.
                QColor best(0, 0, 0, 0);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (image.pixelColor(x, y).alpha() > best.alpha())
                            best = image.pixelColor(x, y);
                out.append(best);
            }
            return out;
        };
        // The minimum of two keeps the check from passing on an empty list, for which all_of() is
        // true. Each colour part may be off by 3, to allow for rounding in the picture.
        const auto allNear = [](const QList<QColor>& colors, const QColor& ink) {
            return colors.size() >= 2
                && std::all_of(colors.cbegin(), colors.cend(), [&ink](const QColor& c) {
                       return std::abs(c.red() - ink.red()) <= 3
                           && std::abs(c.green() - ink.green()) <= 3
                           && std::abs(c.blue() - ink.blue()) <= 3;
                   });
        };
        QVERIFY(allNear(tints(), AppTheme::forID(ThemeID::green).ink));
        // The new tint is checked with no turn of the event loop in between, so the symbols have
        // to be redrawn within this call.
        m.themes.setThemeID(theme);
        QVERIFY(allNear(tints(), AppTheme::forID(theme).ink));
        // Each row's first check expects green, so the row ends by selecting it again.
        m.themes.setThemeID(ThemeID::green);
    }
};

QUILTRA_TEST_MAIN(MixerViewTest)
#include "tst_MixerView.moc"
