#include "MixerFixture.h"
#include "editor/mixer/ChannelStripView.h"
#include "editor/mixer/MiniSlider.h"
#include "editor/mixer/MixerConsole.h"
#include "editor/mixer/MixerView.h"
#include "editor/mixer/StripToggle.h"
#include "model/Marker.h"
#include "model/MixerMemory.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingTestSupport.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSlider>

namespace
{

QString toastText(const MixerWindow& w)
{
    return w.toast.current() ? w.toast.current()->text : QString();
}

} // namespace

class MixerConsoleTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_devices;

private Q_SLOTS:
    void initTestCase() { QVERIFY(mixertest::useTestDevices(m_devices)); }

    // Strip edits

    // A drag through many values is one step; undo and redo return whole.
    void gainDragIsOneStep()
    {
        MixerWindow w;
        w.addTrack(4);
        MixerView view(*w.model, nullptr);
        view.setExpanded(true);
        QCOMPARE(view.stripViews().size(), 4);
        QSlider* gain = view.stripViews()[0]->gainSlider()->slider();
        gain->setSliderDown(true);
        for (int raw = 1025; raw <= 1500; raw += 25) {
            gain->setValue(raw);
            QVERIFY(w.document.project().mixerStrips);
            QCOMPARE(w.document.project().mixerStrips->at(0).trim, raw / 1000.0);
        }
        QCOMPARE(w.undo.count(), 0); // live writes make no step
        gain->setSliderDown(false);
        QCOMPARE(w.undo.count(), 1);
        QCOMPARE(view.stripViews()[0]->gainSlider()->display(), QStringLiteral("1.50"));
        w.undo.undo();
        QVERIFY(!w.document.project().mixerStrips);
        QCOMPARE(view.stripViews()[0]->gainSlider()->display(), QStringLiteral("1.00"));
        w.undo.redo();
        QCOMPARE(w.document.project().mixerStrips->at(0).trim, 1.5);
    }

    // A model's answer landing during a drag is not part of the drag's step.
    void undoOfADragKeepsWhatLandedDuringIt()
    {
        MixerWindow w;
        w.addTrack(4);
        MixerView view(*w.model, nullptr);
        view.setExpanded(true);
        QSlider* gain = view.stripViews()[0]->gainSlider()->slider();
        gain->setSliderDown(true);
        gain->setValue(1200);
        Marker cut;
        cut.time = 3;
        cut.label = QStringLiteral("モデルの答え");
        cut.kind = MarkerKind::Cut;
        w.document.updateProject(nullptr, [&](PodProject& p) { p.markers.append(cut); });
        gain->setValue(1400);
        gain->setSliderDown(false);
        QCOMPARE(w.undo.count(), 1);
        w.undo.undo();
        QVERIFY(!w.document.project().mixerStrips);
        QCOMPARE(w.document.project().markers.size(), 1);
        QCOMPARE(w.document.project().markers.first().label, cut.label);
        w.undo.redo();
        QCOMPARE(w.document.project().mixerStrips->at(0).trim, 1.4);
        QCOMPARE(w.document.project().markers.size(), 1);
    }

    void muteClickIsOneStep()
    {
        MixerWindow w;
        w.addTrack(2);
        MixerView view(*w.model, nullptr);
        view.setExpanded(true);
        ChannelStripView* right = view.stripViews()[1];
        QTest::mouseClick(right->muteButton(), Qt::LeftButton);
        QVERIFY(w.document.project().mixerStrips->at(1).isMuted);
        QCOMPARE(w.undo.count(), 1);
        QTest::mouseClick(right->muteButton(), Qt::LeftButton);
        QVERIFY(!w.document.project().mixerStrips->at(1).isMuted);
        QCOMPARE(w.undo.count(), 2);
        w.undo.undo();
        QVERIFY(w.document.project().mixerStrips->at(1).isMuted);
        w.undo.undo();
        QVERIFY(!w.document.project().mixerStrips);
    }

    // The first edit stores every default strip and changes only its own.
    void firstEditStoresTheDefaults()
    {
        MixerWindow w;
        w.addTrack(4);
        MixerConsole console(*w.model, nullptr);
        ChannelStrip edited = console.strip(2);
        edited.pan = -0.5;
        edited.name = QStringLiteral("ignored");
        console.applyStripChange(edited, { 2 }, false);
        const QList<ChannelStrip> strips = *w.document.project().mixerStrips;
        QCOMPARE(strips.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(strips[i].name, QStringLiteral("CH %1").arg(i + 1));
            QCOMPARE(strips[i].pan, i == 2 ? -0.5 : 0.0);
        }
        QCOMPARE(w.undo.count(), 1);
    }

    void stepsGoToTheSessionStackWhenSet()
    {
        MixerWindow w;
        w.addTrack(2);
        QUndoStack session;
        w.model->setSessionUndoStack(&session);
        MixerConsole console(*w.model, nullptr);
        console.applyStripChange(console.strip(0), { 0 }, false);
        QCOMPARE(session.count(), 1);
        QCOMPARE(w.undo.count(), 0);
    }

    // Without any stack the change stays and the gesture still ends.
    void withoutUndoTheChangeStays()
    {
        MixerWindow w(MixerWindow::Options { .withUndo = false });
        w.addTrack(2);
        MixerConsole console(*w.model, nullptr);
        ChannelStrip s = console.strip(0);
        s.gain = 1.3;
        console.applyStripChange(s, { 0 }, true);
        console.applyStripChange(s, { 0 }, false);
        QCOMPARE(w.document.project().mixerStrips->at(0).gain, 1.3);
        console.changeMasterGain(0.8);
        console.masterEditingChanged(false);
        QCOMPARE(w.document.project().masterGain, 0.8);
    }

    void noChannelsIgnoresEverything()
    {
        MixerWindow w;
        MixerConsole console(*w.model, nullptr);
        QCOMPARE(console.channelCount(), 0);
        console.applyStripChange(ChannelStrip(), { 0 }, false);
        console.saveMemory(QString());
        console.resetMixer();
        QVERIFY(!w.document.project().mixerStrips);
        QCOMPARE(w.undo.count(), 0);
        QVERIFY(loadMixerMemories(*w.defaults).isEmpty());
    }

    // Memories

    void blankNameSavesNumberedMemory()
    {
        MixerWindow w;
        w.addTrack(2);
        w.document.updateProject(nullptr, [](PodProject& p) { p.masterGain = 1.25; });
        MixerConsole console(*w.model, nullptr);
        console.saveMemory(QStringLiteral("  \t "));
        QCOMPARE(w.undo.count(), 0);
        const QJsonArray stored
            = QJsonDocument::fromJson(*w.defaults->dataValue(kMixerMemoriesKey)).array();
        QCOMPARE(stored.size(), 1);
        const QJsonObject memory = stored.first().toObject();
        QStringList keys = memory.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList { "channelCount", "id", "masterGain", "name", "strips" }));
        QCOMPARE(memory.value("name").toString(), QStringLiteral("メモリー 1"));
        QCOMPARE(memory.value("channelCount").toInt(), 2);
        QCOMPARE(memory.value("masterGain").toDouble(), 1.25);
        QCOMPARE(memory.value("strips").toArray().size(), 2);
        QCOMPARE(console.memories().size(), 1);
        console.saveMemory(QStringLiteral(" 通常収録 "));
        QCOMPARE(console.memories().last().name, QStringLiteral("通常収録"));
    }

    // A save or delete starts from the stored list: another window's memory stays.
    void memoriesOfAnotherWindowSurvive()
    {
        MixerWindow a;
        a.addTrack(2);
        MixerWindow b(MixerWindow::Options { .sharedDefaults = a.defaults });
        b.addTrack(2);
        MixerConsole first(*a.model, nullptr);
        MixerConsole second(*b.model, nullptr);
        first.saveMemory(QStringLiteral("A"));
        second.saveMemory(QStringLiteral("B"));
        first.saveMemory(QStringLiteral("C"));
        QStringList names;
        for (const MixerMemory& m : loadMixerMemories(*a.defaults))
            names.append(m.name);
        QCOMPARE(names, (QStringList { "A", "B", "C" }));
        second.deleteMemory(first.memories().first().id);
        QCOMPARE(loadMixerMemories(*a.defaults).size(), 2);
    }

    void recallIntoFewerChannels()
    {
        MixerWindow w;
        w.addTrack(2);
        MixerMemory memory;
        memory.name = QStringLiteral("four");
        memory.channelCount = 4;
        memory.masterGain = 0.6;
        for (int i = 0; i < 4; ++i) {
            ChannelStrip s = ChannelStrip::defaultStrip(i, 4);
            s.name = QStringLiteral("Guest %1").arg(i + 1);
            s.gain = 0.5 + i * 0.1;
            memory.strips.append(s);
        }
        MixerConsole console(*w.model, nullptr);
        console.recallMemory(memory);
        const QList<ChannelStrip> strips = *w.document.project().mixerStrips;
        QCOMPARE(strips.size(), 2);
        QCOMPARE(strips[0].name, QStringLiteral("Guest 1"));
        QCOMPARE(strips[1].name, QStringLiteral("Guest 2"));
        QCOMPARE(strips[1].gain, 0.6);
        QCOMPARE(w.document.project().masterGain, 0.6);
        QCOMPARE(w.undo.count(), 1);
        w.undo.undo();
        QVERIFY(!w.document.project().mixerStrips);
        QCOMPARE(w.document.project().masterGain, 1.0);
    }

    void resetIsOneStep()
    {
        MixerWindow w;
        w.addTrack(4);
        QList<ChannelStrip> six = ChannelStrip::defaultStrips(6);
        for (ChannelStrip& s : six)
            s.gain = 0.4;
        w.document.updateProject(nullptr, [&](PodProject& p) {
            p.mixerStrips = six;
            p.masterGain = 1.7;
        });
        MixerConsole console(*w.model, nullptr);
        console.resetMixer();
        QCOMPARE(*w.document.project().mixerStrips, ChannelStrip::defaultStrips(4));
        QCOMPARE(w.document.project().masterGain, 1.0);
        QCOMPARE(w.undo.count(), 1);
        w.undo.undo();
        QCOMPARE(*w.document.project().mixerStrips, six);
        QCOMPARE(w.document.project().masterGain, 1.7);
    }

    // Unreadable stored memories read as none and are set aside, never lost.
    void unreadableMemoriesAreKept()
    {
        MixerWindow w;
        w.addTrack(2);
        const QByteArray broken = R"([{"id":"x","name":"old"}])";
        w.defaults->setData(kMixerMemoriesKey, broken);
        MixerConsole console(*w.model, nullptr);
        QVERIFY(console.memories().isEmpty());
        QCOMPARE(*w.defaults->dataValue(kMixerMemoriesKey), broken);
        console.saveMemory(QStringLiteral("new"));
        QCOMPARE(console.memories().size(), 1);
        QCOMPARE(*w.defaults->dataValue(kMixerMemoriesBackupKey), broken);
    }

    // Flatten

    void flattenRaisesTheQuietChannel()
    {
        MixerWindow w;
        QVERIFY(w.addTake({ -20, -8 }));
        MixerConsole console(*w.model, nullptr);
        console.flatten();
        QVERIFY(console.isFlattening());
        console.flatten(); // refused while one runs
        QTRY_VERIFY_WITH_TIMEOUT(!console.isFlattening(), 60000);
        QCOMPARE(toastText(w), QStringLiteral("1 chの音量を揃えました"));
        QCOMPARE(w.toast.current()->style, ToastMessage::Style::success);
        const QList<ChannelStrip> strips = *w.document.project().mixerStrips;
        QCOMPARE(strips[0].trim, 2.0);
        QCOMPARE(strips[1].trim, 1.0);
        for (const ChannelStrip& s : strips) {
            QVERIFY(s.trim >= 1 && s.trim <= 2);
            QCOMPARE(s.gain, 1.0); // the fader is left alone
        }
        QCOMPARE(w.undo.count(), 1);

        console.flatten();
        QTRY_VERIFY_WITH_TIMEOUT(!console.isFlattening(), 60000);
        QCOMPARE(toastText(w), QStringLiteral("調整の必要はありませんでした"));
        QCOMPARE(w.toast.current()->style, ToastMessage::Style::info);
        QCOMPARE(w.undo.count(), 2);
        w.undo.undo();
        w.undo.undo();
        for (const ChannelStrip& s :
            w.document.project().mixerStrips.value_or(QList<ChannelStrip>()))
            QCOMPARE(s.trim, 1.0);
    }

    void flattenFailures_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("withTrack");
        QTest::addColumn<QString>("text");
        QTest::newRow("no track") << true << false
                                  << "フラット化に失敗: 音声トラックがありません。";
        QTest::newRow("never saved")
            << false << true << "フラット化に失敗: 先にプロジェクトを保存してください(Ctrl+S)。";
    }
    void flattenFailures()
    {
        QFETCH(bool, saved);
        QFETCH(bool, withTrack);
        QFETCH(QString, text);
        MixerWindow w(MixerWindow::Options { .saved = saved });
        if (withTrack)
            QVERIFY(w.addTake({ -20, -8 }));
        const PodProject before = w.document.project();
        MixerConsole console(*w.model, nullptr);
        console.flatten();
        QTRY_VERIFY(!console.isFlattening());
        QCOMPARE(toastText(w), text);
        QCOMPARE(w.toast.current()->style, ToastMessage::Style::warning);
        QCOMPARE(w.document.project(), before);
        QCOMPARE(w.undo.count(), 0);
    }

    // A failure inside the worker shows its own Japanese reason.
    void flattenShowsTheWorkersReason()
    {
        MixerWindow w;
        w.addTrack(2); // its file was never written
        MixerConsole console(*w.model, nullptr);
        console.flatten();
        QTRY_VERIFY(!console.isFlattening());
        const QString text = toastText(w);
        QVERIFY2(text.startsWith(QStringLiteral("フラット化に失敗: ")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("exception")), qPrintable(text));
        QVERIFY(text.size() > QStringLiteral("フラット化に失敗: ").size());
    }

    // Input device and headphones on the test devices

    void switchingDeviceWhileLiveAndCued()
    {
        MixerWindow w;
        RecordingEngine engine(*w.defaults);
        engine.refreshDevices();
        engine.startInput();
        QVERIFY(engine.isMonitoring());
        MixerConsole console(*w.model, &engine);
        QCOMPARE(console.channelCount(), 4);
        console.toggleCue(1);
        QCOMPARE(engine.monitor().code(), MonitorSelection::single(1).code());

        const quint32 two = mixertest::deviceId(QStringLiteral("studio_mic2"));
        QVERIFY(two != 0);
        console.selectInputDevice(two);
        QCOMPARE(engine.selectedDeviceID(), two);
        QVERIFY(engine.isMonitoring());
        QVERIFY(engine.monitor().isOff());
        QCOMPARE(console.channelCount(), 2);
        QCOMPARE(console.stripGroups().size(), 2);
        QTRY_COMPARE(engine.channelLevels().size(), 2);

        // An unknown device keeps the one in use and the input running.
        console.selectInputDevice(0x7FFF1234);
        QCOMPARE(engine.selectedDeviceID(), two);
        QVERIFY(engine.isMonitoring());
        QCOMPARE(console.channelCount(), 2);
        engine.stopInput();
    }

    void switchingDeviceWhileStoppedStaysStopped()
    {
        MixerWindow w;
        RecordingEngine engine(*w.defaults);
        engine.refreshDevices();
        MixerConsole console(*w.model, &engine);
        console.selectInputDevice(mixertest::deviceId(QStringLiteral("studio_mic2")));
        QVERIFY(!engine.isMonitoring());
        QCOMPARE(console.channelCount(), 2);
        console.selectInputDevice(mixertest::deviceId(QStringLiteral("studio_mic4")));
        QCOMPARE(console.channelCount(), 4);
    }

    // An input whose device dropped out counts as live: choosing a device starts it.
    void choosingADeviceAfterADropoutStartsIt()
    {
        MixerWindow w;
        RecordingEngine engine(*w.defaults);
        DroppingInput device(3);
        engine.setInputOpener(device.opener());
        engine.refreshDevices();
        MixerConsole console(*w.model, &engine);
        engine.startInput();
        device.open();
        QTRY_VERIFY_WITH_TIMEOUT(engine.hasInputFailed(), 10000);
        QVERIFY(!engine.isMonitoring());
        console.selectInputDevice(mixertest::deviceId(QStringLiteral("studio_mic2")));
        QVERIFY(engine.isMonitoring());
        QVERIFY(!engine.hasInputFailed());
        QTRY_COMPARE(engine.channelLevels().size(), 2);
        engine.stopInput();
    }

    // A device switch while recording does nothing; the strips keep working.
    void noSwitchWhileRecording()
    {
        MixerWindow w;
        RecordingEngine engine(*w.defaults);
        engine.refreshDevices();
        const quint32 four = engine.selectedDeviceID();
        engine.start(w.dir.filePath(QStringLiteral("takes")), QStringLiteral("take.wav"));
        QVERIFY(engine.isRecording());
        MixerConsole console(*w.model, &engine);
        console.toggleMainMonitor();
        QVERIFY(engine.monitor().isMix());
        QCOMPARE(console.monitorStatus(), mixer::MonitorStatus::cued);
        console.selectInputDevice(mixertest::deviceId(QStringLiteral("studio_mic2")));
        QCOMPARE(engine.selectedDeviceID(), four);
        QVERIFY(engine.isRecording());
        console.applyStripChange(console.strip(0), { 0 }, false);
        QCOMPARE(w.undo.count(), 1);
        engine.stop();
        engine.stopInput();
    }
};

QUILTRA_TEST_MAIN(MixerConsoleTest)
#include "tst_MixerConsole.moc"
