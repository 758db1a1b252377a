/*
 * Drives CameraDetailSheet through its own widgets and checks what they show and which
 * CameraTuning record the engine then holds for the camera id. Tests that need an existing record
 * write it with setTuning() before they build the sheet, then edit one control and look for
 * changes in the other values. init() gives every test a new device list and engine with camera
 * "a" added. The last test pairs the sheet with a separate preview of the same camera to follow
 * which of them has the picture.
 */
#include "CameraTestSupport.h"
#include "support/TestMain.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/CameraDetailSheet.h"
#include "camera/CameraPreviewView.h"
#include "platform/CameraDevices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

class TestCameraDetailSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { cameratest::useTestCameras(); }
    void init();
    void cleanup();

    void freshCameraShowsDefaults();
    void mirrorAloneStoresADefaultRecord();
    void rotationChoiceTurnsThePreview();
    void editsKeepZoomAndExposure_data();
    void editsKeepZoomAndExposure();
    void storedChannelNoLongerOffered();
    void withoutChannelsNoPairing();
    void unlistedCameraIsNamedCamera();
    void sheetTakesThePicture();

private:
    // Channel numbers differ from picker rows on purpose: below the "なし" row, channel 0 is row 1
    // and channel 2 is row 2. Channel 0 is a real choice, so code that took 0 for "no channel"
    // would fail the tests.
    QList<MicChannelChoice> channels() const
    {
        return { { 0, QStringLiteral("ホスト") }, { 2, QStringLiteral("ゲスト") } };
    }
    // Declared before the engine, which is constructed from it. Members are destroyed in reverse
    // order, so the engine goes first, as in cleanup().
    std::unique_ptr<CameraDevices> m_devices;
    std::unique_ptr<CameraCaptureEngine> m_engine;
};

// Qt Test runs this before each test function and each data row.
void TestCameraDetailSheet::init()
{
    m_devices = std::make_unique<CameraDevices>();
    m_engine = std::make_unique<CameraCaptureEngine>(*m_devices);
    m_engine->refreshCameras();
    m_engine->addCamera(QStringLiteral("a"));
}

void TestCameraDetailSheet::cleanup()
{
    // The engine was built on the device list, so it has to go first.
    m_engine.reset();
    m_devices.reset();
}

void TestCameraDetailSheet::freshCameraShowsDefaults()
{
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
    QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("テストカメラ A"));
    QCOMPARE(sheet.rotationPicker()->currentText(), QStringLiteral("全体設定に従う"));
    QStringList rows;
    for (int i = 0; i < sheet.rotationPicker()->count(); ++i)
        rows << sheet.rotationPicker()->itemText(i);
    // Other tests pick rows by index and depend on this order: row 0 follows the global setting
    // and row 2 is 0°.
    QCOMPARE(rows,
        QStringList({ "全体設定に従う", "自動(持ち方に追従)", "横(0°)", "縦(90°)", "横・反転(180°)",
            "縦・反転(270°)" }));
    QVERIFY(!sheet.mirrorToggle()->isChecked());
    QCOMPARE(sheet.mirrorToggle()->text(), QStringLiteral("ミラー表示(プレビューのみ)"));
    QVERIFY(sheet.micPicker());
    QCOMPARE(sheet.micPicker()->currentText(), QStringLiteral("なし"));
    // "なし" plus the two offered channels.
    QCOMPARE(sheet.micPicker()->count(), 3);
    QCOMPARE(sheet.micPicker()->itemText(2), QStringLiteral("ゲスト"));
    QVERIFY(sheet.minimumSize().width() >= 520 && sheet.minimumSize().height() >= 640);
    QVERIFY(m_engine->tuning().isEmpty()); // opening stores nothing
}

void TestCameraDetailSheet::mirrorAloneStoresADefaultRecord()
{
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
    sheet.mirrorToggle()->click();
    CameraTuning expected;
    expected.mirror = true;
    QCOMPARE(m_engine->tuning().value(QStringLiteral("a")), expected);
    // Equality with a default record says nothing about what that default holds, so the unset
    // rotation is checked by itself: the camera must go on following the global setting.
    QVERIFY(!m_engine->tuning().value(QStringLiteral("a")).rotation);
    QVERIFY(sheet.preview()->mirrored());
}

void TestCameraDetailSheet::rotationChoiceTurnsThePreview()
{
    // The global angle differs from the 90° chosen below, so the preview angle tells which of the
    // two settings applied.
    m_engine->setRotation(RotationSetting::Deg180);
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
    QComboBox* picker = sheet.rotationPicker();
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
    // tests set the row and emit the signal themselves.
    picker->setCurrentIndex(picker->findData(QStringLiteral("deg90")));
    Q_EMIT picker->activated(picker->currentIndex());
    QCOMPARE(m_engine->tuning().value(QStringLiteral("a")).rotation, RotationSetting::Deg90);
    QCOMPARE(m_engine->previewAngle(QStringLiteral("a")), 90);

    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    QVERIFY(!m_engine->tuning().value(QStringLiteral("a")).rotation);
    QCOMPARE(m_engine->previewAngle(QStringLiteral("a")), 180); // the global choice again
    QCOMPARE(picker->currentText(), QStringLiteral("全体設定に従う"));
}

void TestCameraDetailSheet::editsKeepZoomAndExposure_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("mirror") << "mirror";
    QTest::newRow("rotation") << "rotation";
    QTest::newRow("microphone") << "mic";
}

// Stores values that are unlikely to be defaults, edits one control and expects zoom and exposure
// back unchanged. A sheet that saved a new record instead of changing the stored one would lose
// them.
void TestCameraDetailSheet::editsKeepZoomAndExposure()
{
    QFETCH(QString, control);
    CameraTuning stored;
    stored.zoom = 2.5;
    stored.exposureBias = -0.75f;
    stored.micChannel = 0;
    m_engine->setTuning(stored, QStringLiteral("a"));
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
    QCOMPARE(sheet.micPicker()->currentText(), QStringLiteral("ホスト"));
    if (control == u"mirror")
        sheet.mirrorToggle()->click();
    else {
        QComboBox* picker = control == u"rotation" ? sheet.rotationPicker() : sheet.micPicker();
        // Row 2 is a real change in either picker: rotation goes from unset to 0°, the microphone
        // from channel 0 to channel 2.
        picker->setCurrentIndex(2);
        Q_EMIT picker->activated(2);
    }
    const CameraTuning now = m_engine->tuning().value(QStringLiteral("a"));
    QVERIFY(!(now == stored)); // the edit landed
    QCOMPARE(now.zoom, 2.5);
    QCOMPARE(now.exposureBias, -0.75f);
    if (control == u"mic")
        QCOMPARE(now.micChannel, 2);
}

void TestCameraDetailSheet::storedChannelNoLongerOffered()
{
    CameraTuning stored;
    stored.micChannel = 5;
    m_engine->setTuning(stored, QStringLiteral("a"));
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
    // Channel 5 is not among the offered 0 and 2. The picker then selects nothing (-1) rather than
    // "なし", which would claim that no channel is stored.
    QCOMPARE(sheet.micPicker()->currentIndex(), -1);
    sheet.mirrorToggle()->click();
    // An edit elsewhere must not write the picker's empty selection over the stored channel.
    QCOMPARE(m_engine->tuning().value(QStringLiteral("a")).micChannel, 5);
    // Choosing "なし" clears it.
    sheet.micPicker()->setCurrentIndex(0);
    Q_EMIT sheet.micPicker()->activated(0);
    QCOMPARE(m_engine->tuning().value(QStringLiteral("a")).micChannel, std::nullopt);
}

// With an empty channel list there is no picker, so micPicker() is null and callers must check it.
// The stored channel 1 still has to survive an edit of the mirror setting.
void TestCameraDetailSheet::withoutChannelsNoPairing()
{
    CameraTuning stored;
    stored.micChannel = 1;
    m_engine->setTuning(stored, QStringLiteral("a"));
    CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), {});
    QVERIFY(!sheet.micPicker());
    QStringList titles;
    // findChildren() searches all levels, so a microphone box nested deeper would be found too.
    for (const QGroupBox* box : sheet.findChildren<QGroupBox*>())
        titles << box->title();
    QCOMPARE(titles, QStringList { "映像" });
    sheet.mirrorToggle()->click();
    QCOMPARE(m_engine->tuning().value(QStringLiteral("a")).micChannel, 1);
}

// "gone" was never added to the engine. The title falls back to a general word, and edits are
// still stored under that id.
void TestCameraDetailSheet::unlistedCameraIsNamedCamera()
{
    CameraDetailSheet sheet(*m_engine, QStringLiteral("gone"), channels());
    QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("カメラ"));
    sheet.mirrorToggle()->click();
    QVERIFY(m_engine->tuning().value(QStringLiteral("gone")).mirror);
}

void TestCameraDetailSheet::sheetTakesThePicture()
{
    CameraPreviewView thumbnail(*m_engine, QStringLiteral("a"), false, true);
    QVERIFY(thumbnail.showsPicture());
    {
        // The thumbnail gives up its claim before the sheet is built, and claims again only after
        // the inner block has destroyed the sheet. That order keeps the two from competing for the
        // picture.
        thumbnail.setClaim(false);
        CameraDetailSheet sheet(*m_engine, QStringLiteral("a"), channels());
        QVERIFY(sheet.preview()->showsPicture());
        QVERIFY(!thumbnail.showsPicture());
    }
    thumbnail.setClaim(true);
    QVERIFY(thumbnail.showsPicture());
}

QUILTRA_TEST_MAIN(TestCameraDetailSheet)
#include "tst_CameraDetailSheet.moc"
