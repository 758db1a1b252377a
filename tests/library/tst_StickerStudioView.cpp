/*
 * Operates the studio window through its widgets, found by object name, and compares what they
 * show with the state of the model behind them. Clicks and typed keys go in at the widgets, while
 * layers are often set straight on the model to check that the window follows. Each test opens its
 * own studio, with the scripted recorder and the fake hosting service behind it. Settings are
 * shared, so init empties the stored presets and resets the recorder script. Results that arrive
 * later, such as dialogs opening or closing and requests being sent, are polled for instead of
 * checked at once.
 */
#include "hosting/HostingAPI.h"
#include "library/LiveWaveform.h"
#include "library/SoundPresetLibrary.h"
#include "library/StickerGenerateSheet.h"
#include "library/StickerLayerControls.h"
#include "library/StickerPreviewPlayer.h"
#include "library/StickerStudioModel.h"
#include "library/StickerStudioView.h"
#include "library/StickerTimelineView.h"
#include "platform/Defaults.h"
#include "StickerTestFiles.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHostingService.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

namespace
{

using stickerfiles::layerOf;
using stickerfiles::ScriptedRecorder;
using stickerfiles::ScriptedTake;

// Searches the whole tree below the parent by object name and type, and gives null if nothing
// matches. Most callers use the result unchecked, so renaming a widget in the studio ends in a
// crash here rather than in a failed comparison.
template <typename T> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// The sticker studio as a user sees it: empty state, transport, timeline, the
// layer controls, the add-layer panel, the generate sheet and the save confirmation.
class TestStickerStudioView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    Defaults m_defaults;
    FakeHostingService m_service;
    ScriptedTake m_take;
    QString m_half;

    std::unique_ptr<StickerStudioView> newStudio()
    {
        auto studio = std::make_unique<StickerStudioView>(
            m_defaults, [this] { return std::make_unique<ScriptedRecorder>(m_take); });
        // A fixed size keeps the geometry checks repeatable. The window must also be shown,
        // because Qt reports children of a hidden window as not visible.
        studio->resize(560, 640);
        studio->show();
        return studio;
    }

    static QString text(QWidget* studio, const char* name)
    {
        return child<QLabel>(studio, name)->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(m_dir.filePath(QStringLiteral("mic4.raw")));
        m_service.configure(m_defaults);
        // Once is enough in this class, as no test here removes the token.
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_half = m_dir.filePath(QStringLiteral("half.wav"));
        QVERIFY(stickerfiles::constant(m_half, 0.5f, 1.0));
    }

    void init()
    {
        m_take = {};
        // Recordings start at zero here, so that the first text reads 0.0 and a take that is never
        // lengthened is too short to become a layer.
        m_take.seconds = 0;
        saveSoundPresets(m_defaults, {});
    }

    void freshStudio()
    {
        const auto studio = newStudio();
        QVERIFY(child<QWidget>(studio.get(), "emptyState")->isVisible());
        QVERIFY(!studio->timeline()->isVisible());
        // Even without layers the second figure is 4 s, the model's shortest timeline.
        QCOMPARE(text(studio.get(), "clockLabel"), QStringLiteral("0:00.0 / 0:04.0"));
        QVERIFY(!child<QToolButton>(studio.get(), "playButton")->isEnabled());
        QVERIFY(!child<QPushButton>(studio.get(), "saveButton")->isEnabled());
        QVERIFY(!child<QLabel>(studio.get(), "remainingLabel")->isVisible());
        QVERIFY(!child<QWidget>(studio.get(), "stickerLayerControls")->isVisible());
        QVERIFY(child<QLineEdit>(studio.get(), "nameField")->text().isEmpty());
        QCOMPARE(child<QPushButton>(studio.get(), "generateButton")->text(),
            QStringLiteral("ベースを生成"));
    }

    // Minutes are split off first, then the remaining seconds are rounded to one decimal: 125.04
    // gives 2 minutes and 5.04, shown as 5.0. Because of this order 59.97 keeps 0 minutes and
    // rounds up to 60.0, which the test accepts as the rule.
    void timeFormat_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0.0 << QStringLiteral("0:00.0");
        QTest::newRow("4") << 4.0 << QStringLiteral("0:04.0");
        QTest::newRow("75.3") << 75.3 << QStringLiteral("1:15.3");
        QTest::newRow("125.04") << 125.04 << QStringLiteral("2:05.0");
        QTest::newRow("59.97 rounds after the minutes") << 59.97 << QStringLiteral("0:60.0");
        QTest::newRow("600") << 600.0 << QStringLiteral("10:00.0");
    }
    void timeFormat()
    {
        QFETCH(double, seconds);
        QFETCH(QString, shown);
        QCOMPARE(StickerStudioView::timeText(seconds), shown);
    }

    void recordingWithoutLayers()
    {
        const auto studio = newStudio();
        QPushButton* record = child<QPushButton>(studio.get(), "recordButton");
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(studio->model().recorder().isRecording());
        QVERIFY(studio->timeline()->isVisible());
        // The running take gets a row of its own, 44 pixels high, which makes the timeline appear
        // although there are no layers yet.
        QCOMPARE(studio->timeline()->height(), 44);
        QCOMPARE(studio->timeline()->rowCount(), 1);
        QCOMPARE(text(studio.get(), "recordingText"), QStringLiteral("録音中 0.0秒"));
        QVERIFY(!child<QLabel>(studio.get(), "clockLabel")->isVisible());
        QVERIFY(!child<QToolButton>(studio.get(), "playButton")->isEnabled());
        QVERIFY(!child<QPushButton>(studio.get(), "generateButton")->isEnabled());
        // A negative position means that no playhead is drawn. The bar of a take of 0 s still has
        // a visible width.
        QVERIFY(studio->timeline()->playheadX() < 0);
        QVERIFY(studio->timeline()->barRect(0).width() >= 30);

        m_take.seconds = 3.4;
        // Stands in for the next meter tick: the new length reaches the recorder, and through it
        // both the label and the text of the record button.
        studio->model().recorder().updateMeters();
        QCOMPARE(text(studio.get(), "recordingText"), QStringLiteral("録音中 3.4秒"));
        QCOMPARE(record->text(), QStringLiteral("録音を停止  3.4秒"));

        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!studio->model().recorder().isRecording());
        QCOMPARE(studio->model().layers().size(), 1);
        QCOMPARE(record->text(), QStringLiteral("声を録音"));
        QVERIFY(child<QPushButton>(studio.get(), "generateButton")->isEnabled());
        // A voice layer alone is no base: the panel still offers the base.
        QCOMPARE(child<QPushButton>(studio.get(), "generateButton")->text(),
            QStringLiteral("ベースを生成"));
        // The finished take is selected at once, and its controls appear with the selection.
        QVERIFY(child<QWidget>(studio.get(), "stickerLayerControls")->isVisible());
    }

    void timelineGeometry()
    {
        const auto studio = newStudio();
        studio->model().setLayers(
            { layerOf(StickerLayerKind::base, 0, 60), layerOf(StickerLayerKind::se, 30, 0.1) });
        // On a 60 s timeline a layer of 0.1 s would be far less than a pixel wide, so bars have a
        // minimum width of 28. The left edge stays true to time: 30 of 60 s is half the lane.
        QCOMPARE(studio->timeline()->barRect(1).width(), 28.0);
        const double width = studio->timeline()->laneRect(0).width();
        QCOMPARE(studio->timeline()->barRect(1).left() - studio->timeline()->laneRect(1).left(),
            width / 2);
        QCOMPARE(studio->timeline()->height(), 88);
        studio->model().startVoiceRecording();
        // Two layers take 2 × 44 = 88 pixels, and the running recording adds a third row for 132.
        QCOMPARE(studio->timeline()->height(), 132);
        studio->model().stopVoiceRecording();
    }

    void clickOnALaneSelects()
    {
        const auto studio = newStudio();
        studio->model().setLayers(
            { layerOf(StickerLayerKind::base, 0, 2), layerOf(StickerLayerKind::se, 1, 1) });
        QVERIFY(!studio->model().selectedLayerID());
        // The track right of the short bar belongs to the lane too.
        const QRectF lane = studio->timeline()->laneRect(1);
        // The timeline is 4 s long and the second bar covers 1 s to 2 s, so it ends at half the
        // lane. A point 4 pixels from the right edge lies well outside the bar but still in its
        // row.
        QTest::mouseClick(studio->timeline(), Qt::LeftButton, {},
            QPoint(int(lane.right() - 4), int(lane.center().y())));
        QCOMPARE(studio->model().selectedLayerID(), std::optional(studio->model().layers()[1].id));
    }

    void layerControlRows()
    {
        const auto studio = newStudio();
        studio->model().setLayers({ layerOf(StickerLayerKind::base, 0, 2, m_half),
            layerOf(StickerLayerKind::voice, 1, 1, m_half) });
        StickerStudioModel& model = studio->model();
        model.setSelectedLayerID(model.layers()[0].id);
        QSlider* start = child<QSlider>(studio.get(), "startSlider");
        QVERIFY(!start->isEnabled()); // a base stays at its place
        QCOMPARE(text(studio.get(), "gainSliderValue"), QStringLiteral("100%"));

        model.setSelectedLayerID(model.layers()[1].id);
        QVERIFY(start->isEnabled());
        QSlider* gain = child<QSlider>(studio.get(), "gainSlider");
        gain->setValue(gain->maximum());
        // The right end of the slider stands for a gain of 1.5, so a layer can be made louder than
        // its file.
        QCOMPARE(model.layers()[1].gain, 1.5);
        QCOMPARE(text(studio.get(), "gainSliderValue"), QStringLiteral("150%"));
        gain->setValue(0);
        QCOMPARE(text(studio.get(), "gainSliderValue"), QStringLiteral("0%"));
        // The slider counts in milliseconds, so 2500 stands for 2.5 s.
        start->setValue(2500);
        QCOMPARE(model.layers()[1].startTime, 2.5);
        QCOMPARE(text(studio.get(), "startSliderValue"), QStringLiteral("2.5秒"));

        // The setter holds the start at 0 when it is given a negative time, independently of the
        // slider's own range.
        StickerStudioView::setLayerStartTime(model, model.layers()[1].id, -0.5);
        QCOMPARE(model.layers()[1].startTime, 0.0);
        StickerStudioView::setLayerGain(model, QStringLiteral("no such layer"), 0.3);
        // The unknown id changes nothing: the selected layer keeps the 0.0 from the slider and
        // does not take the 0.3.
        QCOMPARE(model.layers()[1].gain, 0.0);

        QTest::mouseClick(child<QToolButton>(studio.get(), "muteButton"), Qt::LeftButton);
        QVERIFY(model.layers()[1].isMuted);
        QTest::mouseClick(child<QToolButton>(studio.get(), "deleteButton"), Qt::LeftButton);
        QCOMPARE(model.layers().size(), 1);
        // The deleted layer was the last in the list, so nothing moves into its place and the
        // selection falls back to the one before it.
        QCOMPARE(model.selectedLayerID(), std::optional(model.layers()[0].id));
        // A base cannot be moved, but it can be deleted. With it the selection and the last layer
        // are gone, so the controls hide and the empty state returns.
        QTest::mouseClick(child<QToolButton>(studio.get(), "deleteButton"), Qt::LeftButton);
        QVERIFY(!child<QWidget>(studio.get(), "stickerLayerControls")->isVisible());
        QVERIFY(child<QWidget>(studio.get(), "emptyState")->isVisible());
    }

    // As long as there is no base the sheet makes one; after that it makes sounds to lay over it.
    // The button, the window title, the header and the kind of the new layer have to agree on
    // this.
    void generateSheetFollowsTheBase_data()
    {
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::newRow("no base") << false << QStringLiteral("ベースを生成")
                                 << QStringLiteral("ベースの種類");
        QTest::newRow("with a base")
            << true << QStringLiteral("SEを生成") << QStringLiteral("重ねる音の種類");
    }
    void generateSheetFollowsTheBase()
    {
        QFETCH(bool, withBase);
        QFETCH(QString, title);
        QFETCH(QString, header);
        const auto studio = newStudio();
        if (withBase)
            studio->model().setLayers({ layerOf(StickerLayerKind::base, 0, 2) });
        QPushButton* generate = child<QPushButton>(studio.get(), "generateButton");
        QCOMPARE(generate->text(), title);
        QTest::mouseClick(generate, Qt::LeftButton);
        StickerGenerateSheet* sheet = studio->generateSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowTitle(), title);
        QCOMPARE(sheet->kind(), withBase ? StickerLayerKind::se : StickerLayerKind::base);
        QStringList texts;
        // The header is looked up by its text among all labels of the sheet, as opposed to the
        // labels below, which are read by name.
        for (QLabel* label : sheet->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(header));
        // Fresh state for every kind: BGM and 8 s.
        QCOMPARE(sheet->provider(), QStringLiteral("bgm"));
        QCOMPARE(text(sheet, "durationText"), QStringLiteral("8秒"));
        QCOMPARE(text(sheet, "promptFooter"),
            QStringLiteral("BGM を生成します(Stable Audio)。最大 60 秒。"));
        sheet->reject();
    }

    void durationLimitFollowsTheProvider()
    {
        const auto studio = newStudio();
        studio->openGenerateSheet();
        StickerGenerateSheet* sheet = studio->generateSheet();
        QSlider* duration = child<QSlider>(sheet, "durationSlider");
        QCOMPARE(duration->maximum(), 60);
        duration->setValue(40);
        QCOMPARE(sheet->durationSec(), 40.0);
        QTest::mouseClick(child<QWidget>(sheet, "providerPicker")->findChildren<QToolButton*>()[1],
            Qt::LeftButton);
        QCOMPARE(sheet->provider(), QStringLiteral("se"));
        // The limit is 22 s for this provider and 60 s for the other, so 40 is cut to 22. Going
        // back raises the limit but does not bring the 40 back, and 15 fits both ranges and
        // survives the change.
        QCOMPARE(sheet->durationSec(), 22.0);
        QCOMPARE(duration->maximum(), 22);
        QCOMPARE(text(sheet, "promptFooter"),
            QStringLiteral("効果音・ジングルを生成します(ElevenLabs)。最大 22 秒。"));
        sheet->setProvider(QStringLiteral("bgm"));
        QCOMPARE(sheet->durationSec(), 22.0);
        QCOMPARE(duration->maximum(), 60);
        duration->setValue(15);
        sheet->setProvider(QStringLiteral("se"));
        QCOMPARE(sheet->durationSec(), 15.0);
        sheet->reject();
    }

    void blankPromptCannotBeSent()
    {
        const auto studio = newStudio();
        // Clears requests of earlier tests, so that the first one found below belongs to this
        // sheet.
        m_service.reset();
        studio->openGenerateSheet();
        StickerGenerateSheet* sheet = studio->generateSheet();
        QPushButton* send = child<QPushButton>(sheet, "generateButton");
        auto* prompt = child<QPlainTextEdit>(sheet, "promptField");
        QVERIFY(!send->isEnabled());
        prompt->setPlainText(QStringLiteral("   \n "));
        QVERIFY(!send->isEnabled());
        // Calls the action directly, past the disabled button: a blank prompt must be refused
        // there as well, and the sheet stays open.
        sheet->generate();
        QVERIFY(sheet->isVisible());

        prompt->setPlainText(QStringLiteral("  拍手\n"));
        QVERIFY(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        // The sheet goes away and the request arrives only once the event loop runs, hence the
        // polling. The prompt must reach the server without its surrounding white space.
        QTRY_VERIFY(!studio->generateSheet());
        QTRY_VERIFY(!m_service.server().requestsTo("/api/v1/ai/generate-audio").isEmpty());
        QVERIFY(m_service.server()
                    .requestsTo("/api/v1/ai/generate-audio")
                    .first()
                    .body.contains("\"prompt\":\"拍手\""));
        // Lets the request finish before the studio and its model are destroyed at the end of the
        // test.
        QTRY_VERIFY(!studio->model().isGenerating());
    }

    // Return pressed in the studio or its generate sheet closes neither: the layers and
    // the prompt typed so far stay.
    void returnClosesNothing_data()
    {
        QTest::addColumn<bool>("inGenerateSheet");
        QTest::newRow("studio's name field") << false;
        QTest::newRow("generate sheet's length slider") << true;
    }
    void returnClosesNothing()
    {
        QFETCH(bool, inGenerateSheet);
        const auto studio = newStudio();
        // Focus and key handling need an active window, so the test waits for it before it types.
        QVERIFY(QTest::qWaitForWindowActive(studio.get()));
        studio->model().setLayers({ layerOf(StickerLayerKind::base, 0, 1, m_half) });
        QWidget* target = child<QLineEdit>(studio.get(), "nameField");
        QDialog* dialog = studio.get();
        if (inGenerateSheet) {
            studio->openGenerateSheet();
            dialog = studio->generateSheet();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            child<QPlainTextEdit>(dialog, "promptField")->setPlainText(QStringLiteral("拍手"));
            target = child<QSlider>(dialog, "durationSlider");
        }
        target->setFocus();
        QTest::keyClicks(target, QStringLiteral("opening"));
        // A QDialog answers Return by clicking its default button if it has one, which could save,
        // send or close. The checks below cover these outcomes: both windows stay visible, the
        // layer remains and no preset is stored.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(studio->isVisible());
        QCOMPARE(studio->model().layers().size(), 1);
        QVERIFY(loadSoundPresets(m_defaults).isEmpty());
        if (inGenerateSheet) {
            QCOMPARE(child<QPlainTextEdit>(dialog, "promptField")->toPlainText(),
                QStringLiteral("拍手"));
            static_cast<StickerGenerateSheet*>(dialog)->reject();
        }
    }

    // The width is divided evenly among the levels, and a bar fills 60 % of its share, centred
    // vertically. Two levels on 100 pixels get 50 each and bars of 30; level 0 still draws 1.5
    // high, at (20 - 1.5) / 2 = 9.25. With 500 levels a bar would be 0.12 wide and is held at 1.
    void liveWaveformBars()
    {
        QVERIFY(LiveWaveform::bars(QSizeF(100, 20), {}).isEmpty());
        QCOMPARE(LiveWaveform::bars(QSizeF(100, 20), { 0.5f }),
            (QList<QRectF> { QRectF(0, 5, 60, 10) }));
        QCOMPARE(LiveWaveform::bars(QSizeF(100, 20), { 0.0f, 1.0f }),
            (QList<QRectF> { QRectF(0, 9.25, 30, 1.5), QRectF(50, 0, 30, 20) }));
        QCOMPARE(LiveWaveform::bars(QSizeF(100, 20), QList<float>(500, 1.0f)).first().width(), 1.0);
    }

    void saveConfirmation()
    {
        const auto studio = newStudio();
        studio->model().setLayers({ layerOf(StickerLayerKind::se, 0, 1, m_half) });
        // The name consists of spaces, so the alert must show the default title.
        QTest::keyClicks(child<QLineEdit>(studio.get(), "nameField"), QStringLiteral("   "));
        QTest::mouseClick(child<QPushButton>(studio.get(), "saveButton"), Qt::LeftButton);
        QVERIFY(studio->savedAlert());
        QTRY_VERIFY(studio->savedAlert()->isVisible());
        QCOMPARE(studio->savedAlert()->windowTitle(), QStringLiteral("保存しました"));
        QStringList texts;
        for (QLabel* label : studio->savedAlert()->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("「サウンドステッカー」を保存しました。番組の編集画面"
                                              "「サウンド」メニューから挿入できます。")));

        // Dismissed without "完了": the studio stays with its layers; a second save adds a second
        // entry.
        static_cast<QDialog*>(studio->savedAlert())->reject();
        // Closing the alert clears the message in the model. The next save can then set it again
        // and bring up a new alert.
        QVERIFY(!studio->model().savedMessage());
        QVERIFY(studio->isVisible());
        QTest::mouseClick(child<QPushButton>(studio.get(), "saveButton"), Qt::LeftButton);
        QCOMPARE(loadSoundPresets(m_defaults).size(), 2);
        QTRY_VERIFY(studio->savedAlert() && studio->savedAlert()->isVisible());
        // The first button of the alert confirms the save and closes the studio along with it,
        // unlike the dismissal above.
        QTest::mouseClick(studio->savedAlert()->buttons().first(), Qt::LeftButton);
        QVERIFY(!studio->model().savedMessage());
        QTRY_VERIFY(!studio->isVisible());
    }

    void closingStopsThePreview()
    {
        const QString longer = m_dir.filePath(QStringLiteral("long.wav"));
        // Long enough that the preview is certain to be running still when the window is closed; a
        // short sound might have ended by itself.
        QVERIFY(stickerfiles::constant(longer, 0.3f, 30.0));
        const auto studio = newStudio();
        studio->model().setLayers({ layerOf(StickerLayerKind::se, 0, 30, longer) });
        QTest::mouseClick(child<QToolButton>(studio.get(), "playButton"), Qt::LeftButton);
        QVERIFY(studio->model().preview().isPlaying());
        QVERIFY(studio->timeline()->playheadX() >= 0);
        QTest::mouseClick(child<QPushButton>(studio.get(), "closeButton"), Qt::LeftButton);
        QVERIFY(!studio->model().preview().isPlaying());
        QVERIFY(!studio->isVisible());
    }

    // A value with a unit is shown with one decimal and the unit behind it. Without a unit it is
    // taken as a factor and shown in percent, so 1.5 reads 150%.
    void sliderValueTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seconds") << 2.5 << QStringLiteral("秒") << QStringLiteral("2.5秒");
        QTest::newRow("full volume") << 1.0 << QString() << QStringLiteral("100%");
        QTest::newRow("top of the range") << 1.5 << QString() << QStringLiteral("150%");
    }
    void sliderValueTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(QString, shown);
        QCOMPARE(StickerLayerControls::sliderValueText(value, unit), shown);
    }
};

QUILTRA_TEST_MAIN(TestStickerStudioView)
#include "tst_StickerStudioView.moc"
