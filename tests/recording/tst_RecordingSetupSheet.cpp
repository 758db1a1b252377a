/*
 * Drives the recording setup sheet through its own widgets and checks what reaches the stored
 * defaults, the camera selection and the hosted voices. A test first prepares the window's
 * defaults, document or services, then calls open(), which builds the sheet over those same
 * objects. Clicks, key presses or emitted signals follow, and the results are read back from the
 * objects as well as from the sheet. Audio devices are prepared once for the run, while the
 * hosting fake is reset and the camera list is set before each test. Camera rows, assessments and
 * hosted voices may arrive late, so those checks wait on the event loop.
 */
#include "RecordingScreenFixture.h"

#include "audio/VoiceProfileStore.h"
#include "camera/RemoteCameraProtocol.h"
#include "recording/AddCameraSheet.h"
#include "recording/NoiseCutPanel.h"
#include "recording/RecordingObjects.h"
#include "recording/RecordingServices.h"
#include "recording/RecordingSetupSheet.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"
#include "ui/SegmentedControl.h"
#include "ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace recordingscreentest;

namespace
{

// Finds the id at run time from the listed devices. The first device with the name wins, and 0
// comes back when none has it.
quint32 deviceId(const QString& name)
{
    for (const AudioInputDevice& d : listInputDevices())
        if (d.name == name)
            return d.id;
    return 0;
}

// Goes through VoiceProfile's own jsonObject(), so the same object can fill the hosting fake's
// list or be read back with fromJsonObject() for the local store. The name comes before the id,
// and both are strings, so swapped arguments would still compile.
QJsonObject voiceObject(const QString& name, const QString& id)
{
    VoiceProfile v;
    v.id = id;
    v.name = name;
    v.weights = { 1.0f, 0.5f };
    v.createdAt = QDateTime::currentDateTimeUtc();
    return v.jsonObject();
}

// What a button or check box draws of its text: "&&" is one "&", a lone "&" marks a
// shortcut and is not drawn.
QString shownText(const QString& text)
{
    // "Q&&A" gives "Q&A", while an unescaped "Q&A" gives "QA" and so fails a comparison with the
    // typed name. The inner ++i consumes the second half of a pair, and the size check keeps an
    // "&" at the very end from reading past the text.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            shown.append(text.at(i));
        else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
            shown.append(text.at(++i));
    }
    return shown;
}

} // namespace

class TestRecordingSetupSheet : public QObject
{
    Q_OBJECT
private:
    // Holds the raw sound files behind the test devices. It is a member so that the directory
    // lasts for all the tests, not just for initTestCase().
    QTemporaryDir m_raw;
    FakeHostingService m_hosting;

    // The sheet is declared last and therefore destroyed first, while the window's objects and the
    // services it was given still exist. Keep that order when adding members.
    struct Sheet {
        Window window;
        RecordingServices services;
        std::unique_ptr<RecordingSetupSheet> sheet;
        explicit Sheet(RecordingServices s = RecordingServices::standard())
            : services(std::move(s))
        {
            // A fixed benchmark result keeps the noise cut assessment independent of the speed of
            // the machine running the test. It also replaces a benchmark set in the services
            // passed in.
            services.benchmarkDenoiser = [] { return 0.05; };
        }
        // Stored choices and services that the sheet should start with must be set before this
        // call. The returned reference belongs to this struct, and a second call would destroy the
        // sheet behind the first reference.
        RecordingSetupSheet& open()
        {
            sheet = std::make_unique<RecordingSetupSheet>(
                RecordingObjects { *window.document, *window.recorder, *window.camera, *window.live,
                    *window.remote, *window.defaults, services });
            // isVisible() is true only when every ancestor is shown too, so the visibility checks
            // on child widgets need the sheet itself on screen.
            sheet->show();
            return *sheet;
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        const QString mic4 = m_raw.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 5.0));
        fixtures::useTestAudioDevices(mic4);
        // The twelve-channel device gets its own five-second recording next to the four-channel
        // one. Tests that choose no device get four mic toggles; the twelve-channel test selects
        // this one by name.
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic12, m_raw.filePath(QStringLiteral("studio_mic12.raw")), 5.0));
        Defaults standard;
        m_hosting.configure(standard);
    }

    void init()
    {
        // signedOutKeepsTheLocalList() expects no voice requests although an earlier test has
        // caused some, so the fake's request log must start fresh for each test.
        m_hosting.reset();
        // The second camera's name carries an "&" (the source of the process is set once).
        qputenv("QUILTRA_TEST_CAMERAS", "a|テストカメラ A|size=320x240;b|Q&A カメラ|size=320x240");
    }

    // Twelve input channels still give only four mic toggles. The test switches them off down to
    // the last, then changes format and channel mode to see which controls disappear.
    void twelveChannelsOfferFourMics()
    {
        Sheet s;
        s.window.recorder->setInputDevice(deviceId(fixtures::kTestMic12.name));
        // The bit depth picker is shown only for the uncompressed format, so that format is stored
        // before the sheet opens.
        s.window.defaults->setBool(recordingsettings::kCompressedKey, false);
        RecordingSetupSheet& sheet = s.open();
        QCOMPARE(sheet.channelValue()->text(), QStringLiteral("12ch"));
        QCOMPARE(sheet.estimateLabel()->text(), QStringLiteral("約 1.9 GB/時(12ch入力時)"));
        QVERIFY(sheet.bitDepthPicker()->isVisible());
        QCOMPARE(sheet.micToggles().size(), 4);
        QCOMPARE(sheet.micToggles().first()->text(), QStringLiteral("Mic 1"));
        for (QCheckBox* toggle : sheet.micToggles())
            QVERIFY(toggle->isChecked());
        // All four mics being on is the state without a stored list. The key first appears when a
        // toggle changes.
        QVERIFY(!s.window.defaults->contains(recordingsettings::kEnabledMicsKey));

        // One off stores every other candidate.
        QVERIFY(sheet.setMicEnabled(1, false));
        // The stored numbers count from zero while the labels count from one: switching off index
        // 1, labelled Mic 2, leaves 0, 2 and 3.
        QCOMPARE(s.window.defaults->arrayValue(recordingsettings::kEnabledMicsKey),
            std::optional<QJsonArray>(QJsonArray { 0, 2, 3 }));
        QVERIFY(sheet.setMicEnabled(0, false));
        QVERIFY(sheet.setMicEnabled(2, false));
        // The last one stays on.
        QVERIFY(!sheet.setMicEnabled(3, false));
        QVERIFY(sheet.micEnabled(3));
        // With 1, 0 and 2 off, the list has shrunk to 3 alone. The refused call for the last mic
        // returns false and leaves that list as it was.
        QCOMPARE(s.window.defaults->arrayValue(recordingsettings::kEnabledMicsKey),
            std::optional<QJsonArray>(QJsonArray { 3 }));

        // A combo box does not send activated() when its index is set in code, so the signal of a
        // user's choice is emitted by hand. Index 0 stores compressed as true, which hides the bit
        // depth picker.
        sheet.formatPicker()->setCurrentIndex(0);
        Q_EMIT sheet.formatPicker()->activated(0);
        QCOMPARE(s.window.defaults->boolValue(recordingsettings::kCompressedKey),
            std::optional<bool>(true));
        QVERIFY(!sheet.bitDepthPicker()->isVisible());
        // Other modes hide the toggles.
        Q_EMIT sheet.channelModePicker()->activated(0);
        QCOMPARE(s.window.defaults->stringValue(recordingsettings::kChannelModeKey),
            std::optional<QString>(QStringLiteral("all")));
        QVERIFY(sheet.micToggles().isEmpty());
    }

    // A mic switched from the keyboard keeps the focus, so the next Tab or Space acts
    // on the toggles around it.
    void micToggleKeepsTheFocus()
    {
        Sheet s;
        RecordingSetupSheet& sheet = s.open();
        QCOMPARE(sheet.micToggles().size(), 4);
        QCheckBox* second = sheet.micToggles().at(1);
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Space);
        // QTRY_COMPARE runs the event loop until the value matches, so the store may be written
        // after keyClick() has returned.
        QTRY_COMPARE(s.window.defaults->arrayValue(recordingsettings::kEnabledMicsKey),
            std::optional<QJsonArray>(QJsonArray { 0, 2, 3 }));
        // The toggles are fetched again after each change instead of reusing the earlier pointer,
        // so the test also holds when the sheet rebuilds its rows.
        QCOMPARE(sheet.micToggles().size(), 4);
        QVERIFY(!sheet.micToggles().at(1)->isChecked());
        // QWidget::focusWidget() tells which child of the sheet has or would get the focus. Unlike
        // the application's focus widget, it does not need the window to be active.
        QCOMPARE(sheet.focusWidget(), sheet.micToggles().at(1));
        QTest::keyClick(sheet.micToggles().at(1), Qt::Key_Space);
        // Switching the mic back on stores the full list. The key is not removed again, even
        // though a missing key also means all mics are on.
        QTRY_COMPARE(s.window.defaults->arrayValue(recordingsettings::kEnabledMicsKey),
            std::optional<QJsonArray>(QJsonArray { 0, 1, 2, 3 }));
        QCOMPARE(sheet.focusWidget(), sheet.micToggles().at(1));
    }

    // A camera chosen from the keyboard keeps the focus: a second Space takes it out
    // again instead of pressing another button of the sheet.
    void cameraRowKeepsTheFocus()
    {
        Sheet s;
        RecordingSetupSheet& sheet = s.open();
        QTRY_COMPARE(sheet.cameraRows().size(), 2);
        QPushButton* second = sheet.cameraRows().at(1);
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Space);
        QCOMPARE(s.window.camera->selectedCameraIDs(), QStringList { QStringLiteral("b") });
        // The first camera chosen carries the main badge. Here that is "b", although it comes
        // second in the list.
        QVERIFY(sheet.cameraRows().at(1)->text().contains(QStringLiteral("メイン")));
        QCOMPARE(sheet.focusWidget(), sheet.cameraRows().at(1));
        QTest::keyClick(sheet.cameraRows().at(1), Qt::Key_Space);
        QVERIFY(s.window.camera->selectedCameraIDs().isEmpty());
        // The add-camera button is another button of the sheet. Had the focus moved there, the
        // second Space would have opened its sheet instead of deselecting the camera.
        QVERIFY(!sheet.addCameraSheet());
        QCOMPARE(sheet.focusWidget(), sheet.cameraRows().at(1));
    }

    void opensOnStoredChoicesAndWritesOnlyOnChange()
    {
        Sheet s;
        s.window.defaults->setBool(recordingsettings::kBitDepth16Key, true);
        s.window.defaults->setBool(recordingsettings::kCompressedKey, false);
        // The snapshot is taken after the two writes above and before the sheet opens, so a later
        // difference in the bytes must come from the sheet.
        const QByteArray before = [&] {
            QFile f(s.window.defaults->filePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        RecordingSetupSheet& sheet = s.open();
        // Index 1 is the uncompressed format, matching the stored false, and index 1 of the bit
        // depth picker matches the stored 16-bit flag.
        QCOMPARE(sheet.formatPicker()->currentIndex(), 1);
        QCOMPARE(sheet.bitDepthPicker()->currentIndex(), 1);
        QCOMPARE(sheet.channelModePicker()->currentIndex(), 1); // micsOnly when nothing stored
        sheet.doneButton()->click();
        QFile after(s.window.defaults->filePath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        // The picker shows a default channel mode, but merely showing it must not turn it into a
        // stored choice.
        QVERIFY(!s.window.defaults->contains(recordingsettings::kChannelModeKey));
    }

    void cameraChoices()
    {
        Sheet s;
        RecordingSetupSheet& sheet = s.open();
        QTRY_COMPARE(sheet.cameraRows().size(), 2);
        QVERIFY(sheet.cameraSection()->isVisible());
        // Switching to video with nothing selected picks the first camera. The selection keeps the
        // order of choosing and its first entry is the main camera: "a", then "a" and "b", then
        // "b" alone once "a" is removed.
        sheet.modePicker()->segment(1)->click();
        QCOMPARE(s.window.camera->selectedCameraIDs(), QStringList { QStringLiteral("a") });
        QVERIFY(sheet.cameraRows().first()->text().contains(QStringLiteral("メイン")));
        sheet.cameraRows().last()->click();
        QCOMPARE(s.window.camera->selectedCameraIDs(), (QStringList { "a", "b" }));
        // Removing the main camera moves the badge.
        sheet.cameraRows().first()->click();
        QVERIFY(sheet.cameraRows().last()->text().contains(QStringLiteral("メイン")));
        QVERIFY(!sheet.cameraRows().first()->text().contains(QStringLiteral("メイン")));
        sheet.modePicker()->segment(0)->click();
        QVERIFY(s.window.camera->selectedCameraIDs().isEmpty());
        // Audio-only mode empties the selection but leaves the section on screen, so a camera can
        // still be chosen from there.
        QVERIFY(sheet.cameraSection()->isVisible());
        // The add-camera sheet browses only while shown.
        sheet.addCameraButton()->click();
        QTRY_VERIFY(sheet.addCameraSheet());
        auto* add = static_cast<AddCameraSheet*>(sheet.addCameraSheet());
        QVERIFY(add->searchingRow()->isVisible());
        add->rescan();
        QVERIFY(add->isScanning());
        QTRY_VERIFY(!add->isScanning());
        // A camera picked in the add-camera sheet is selected and closes that sheet.
        // addCameraSheet() returns null again once it is gone.
        add->cameraRows().first()->click();
        QTRY_VERIFY(!sheet.addCameraSheet());
        QCOMPARE(s.window.camera->selectedCameraIDs(), QStringList { QStringLiteral("a") });
    }

    // Names come from the devices, the phones' owners and the mixer: each reads as
    // typed, and none turns into an Alt shortcut of the sheet.
    void namesShowAsTyped()
    {
        Sheet s;
        s.window.document->updateProject(nullptr, [](PodProject& p) {
            // The strips are optional and must be assigned before the next line dereferences them.
            // Strip 1 names the second mic toggle.
            p.mixerStrips = ChannelStrip::defaultStrips(4);
            (*p.mixerStrips)[1].name = QStringLiteral("Vo & Gt");
        });
        // The phone is published under the session service type, which lets the add-camera sheet
        // discover it and list it as a row to connect to.
        s.window.services->publish(QString::fromLatin1(RemoteCameraProtocol::kSessionServiceType),
            QStringLiteral("Ken&Yui の iPhone"), 9);
        RecordingSetupSheet& sheet = s.open();
        QTRY_COMPARE(sheet.cameraRows().size(), 2);
        const QString cameraRow = sheet.cameraRows().last()->text();
        QCOMPARE(shownText(cameraRow), QStringLiteral("Q&A カメラ"));
        // Both checks are needed: shownText() proves the drawn name, and an empty mnemonic proves
        // that no Alt shortcut came with it. An unescaped "Q&A" would draw as "QA" and claim
        // Alt+A.
        QVERIFY(QKeySequence::mnemonic(cameraRow).isEmpty());
        QCOMPARE(sheet.micToggles().size(), 4);
        QCOMPARE(shownText(sheet.micToggles().at(1)->text()), QStringLiteral("Vo & Gt"));
        QVERIFY(QKeySequence::mnemonic(sheet.micToggles().at(1)->text()).isEmpty());

        sheet.addCameraButton()->click();
        QTRY_VERIFY(sheet.addCameraSheet());
        auto* add = static_cast<AddCameraSheet*>(sheet.addCameraSheet());
        QCOMPARE(add->cameraRows().size(), 2);
        QCOMPARE(shownText(add->cameraRows().last()->text()), QStringLiteral("Q&A カメラ"));
        QVERIFY(QKeySequence::mnemonic(add->cameraRows().last()->text()).isEmpty());
        QTRY_COMPARE(add->discoveredRows().size(), 1);
        const QString phoneRow = add->discoveredRows().first()->text();
        QCOMPARE(shownText(phoneRow), QStringLiteral("Ken&Yui の iPhone に接続"));
        QVERIFY(QKeySequence::mnemonic(phoneRow).isEmpty());
    }

    void liveTranscriptSwitch()
    {
        Sheet s;
        RecordingSetupSheet& sheet = s.open();
        QVERIFY(sheet.liveTranscriptSwitch()->isChecked());
        sheet.liveTranscriptSwitch()->click();
        QVERIFY(!s.window.live->isEnabled());
    }

    void noiseCutAssessesAndKeepsVoices()
    {
        RecordingServices services = RecordingServices::standard();
        // The lambda captures a copy of the token, so it does not depend on this test object.
        const QString token = m_hosting.sessionToken;
        services.sessionToken = [token] { return std::optional<QString>(token); };
        services.thermalState = [] { return ThermalState::nominal; };
        // The account and the local store both hold an Aki, under ids ending in 1 and 2. Only the
        // local store has Mio. The ids show which Aki survives the merge by name.
        m_hosting.voices = QJsonArray { voiceObject(
            QStringLiteral("Aki"), QStringLiteral("0A4C2D0E-1111-4E5F-8A9B-000000000001")) };
        Sheet s(services);
        VoiceProfileStore local(*s.window.defaults);
        local.saveVoiceProfiles({ *VoiceProfile::fromJsonObject(voiceObject(QStringLiteral("Aki"),
                                      QStringLiteral("0A4C2D0E-1111-4E5F-8A9B-000000000002"))),
            *VoiceProfile::fromJsonObject(voiceObject(
                QStringLiteral("Mio"), QStringLiteral("0A4C2D0E-1111-4E5F-8A9B-000000000003"))) });
        // With the switch stored as on, opening the sheet starts the assessment without a click.
        // The cool thermal state above lets it reach the benchmark, whose fixed 0.05 counts as
        // fast enough for real time.
        s.window.defaults->setBool(NoiseCutPanel::kAINoiseCutKey, true);
        s.window.defaults->setString(NoiseCutPanel::kProtectVoiceNameKey, QStringLiteral("Mio"));
        RecordingSetupSheet& sheet = s.open();
        NoiseCutPanel& noise = *sheet.noisePanel();
        QTRY_VERIFY(noise.assessment());
        QVERIFY(noise.assessment()->canRealtime);
        // The account's Aki replaces the local one; Mio, registered signed out, stays
        // and reaches the account.
        QTRY_COMPARE(
            noise.voiceProfiles().at(0).id, QStringLiteral("0A4C2D0E-1111-4E5F-8A9B-000000000001"));
        QCOMPARE(noise.voiceProfiles().size(), 2);
        QCOMPARE(noise.voiceProfiles().at(1).name, QStringLiteral("Mio"));
        // The merged list is visible before the upload has finished. The hosted list grows from
        // one voice to two when Mio arrives there.
        QTRY_COMPARE(m_hosting.voices.size(), 2);
        // The protected voice is stored by name, so the choice of Mio survives the merge of the
        // two lists.
        QCOMPARE(noise.voicePicker()->currentText(), QStringLiteral("Mio"));

        // Off forgets the assessment; a hot machine skips the benchmark.
        noise.noiseSwitch()->click();
        QVERIFY(!noise.assessment());
        QVERIFY(!noise.voicePicker()->isVisible());
        // The change goes into the Sheet's services, which the open panel reads from. The local
        // variable above was only copied into it, so changing that would have no effect.
        s.services.thermalState = [] { return ThermalState::serious; };
        noise.noiseSwitch()->click();
        QTRY_VERIFY(noise.assessment());
        QCOMPARE(noise.assessment()->reason,
            QStringLiteral("本体が高温のため、収録後にまとめて処理します"));
        Q_EMIT noise.voicePicker()->activated(0);
        QCOMPARE(s.window.defaults->stringValue(NoiseCutPanel::kProtectVoiceNameKey),
            std::optional<QString>(QString()));
    }

    void signedOutKeepsTheLocalList()
    {
        Sheet s;
        // The token is replaced after construction but before open(), so the panel starts without
        // an account and works from the local store alone.
        s.services.sessionToken = [] { return std::optional<QString>(); };
        VoiceProfileStore(*s.window.defaults)
            .saveVoiceProfiles({ *VoiceProfile::fromJsonObject(voiceObject(
                QStringLiteral("Mio"), QStringLiteral("0A4C2D0E-1111-4E5F-8A9B-000000000003"))) });
        RecordingSetupSheet& sheet = s.open();
        QCOMPARE(sheet.noisePanel()->voiceProfiles().size(), 1);
        QVERIFY(m_hosting.server().requestsTo("/api/v1/me/voices").isEmpty());
    }
};

// The moc output is included below because a Q_OBJECT class declared in a .cpp file needs its
// meta-object code in the same translation unit.
QUILTRA_TEST_MAIN(TestRecordingSetupSheet)
#include "tst_RecordingSetupSheet.moc"
