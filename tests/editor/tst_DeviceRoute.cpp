#include "EditorFixture.h"
#include "editor/ProjectView.h"
#include "editor/MediaIntake.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/lanes/LaneFactory.h"
#include "editor/toolbar/TransportBarView.h"
#include "editor/TranscribePromptView.h"
#include "editor/TranscribingView.h"
#include "editor/toolbar/TransportBar.h"
#include "ui/settings/ConnectionSettingsDialog.h"
#include "ui/settings/EndpointSettingsPanel.h"
#include "platform/AppPaths.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/TestMain.h"
#include "transcription/TranscriptionService.h"
#include "ui/AppErrorAlert.h"
#include "ui/TourAnchors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace
{

// A Japanese window whose device route is the program's own; the cloud is counted.
struct JapaneseWindow {
    WindowFixture w { true, QStringLiteral("ja") };
    FakeSpeechEndpoint fake;
    int cloudCalls = 0;

    JapaneseWindow()
    {
        const EditorServices standard = EditorServices::standard(*w.defaults);
        w.model->services().transcribeFile = standard.transcribeFile;
        w.model->services().deviceRecognizes = standard.deviceRecognizes;
        w.model->services().transcribeInCloud
            = [this](const QString&, const QString&, EditorServices::Progress) {
                  ++cloudCalls;
                  return QtFuture::makeReadyFuture(w.fakes.transcript);
              };
        fake.words = QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") };
    }
    // Two Japanese words with quiet around and between them, as the window's take.
    bool speakJapanese()
    {
        const QString dir = w.dir.path();
        const QString take = w.packagePath + QStringLiteral("/Audio/take.wav");
        return fixtures::speech(dir + QStringLiteral("/a.wav"), QStringLiteral("こんにちは"), 48000,
                   QStringLiteral("ja"))
            && fixtures::speech(dir + QStringLiteral("/b.wav"), QStringLiteral("ありがとう"), 48000,
                QStringLiteral("ja"))
            && fixtures::silence(dir + QStringLiteral("/q.wav"), 1.5, 48000)
            && fixtures::run(QStringLiteral("sox"),
                { dir + QStringLiteral("/q.wav"), dir + QStringLiteral("/a.wav"),
                    dir + QStringLiteral("/q.wav"), dir + QStringLiteral("/b.wav"),
                    dir + QStringLiteral("/q.wav"), take });
    }
    bool useRecogniser()
    {
        fake.configure(*w.defaults);
        return QTest::qWaitFor(
            [&] { return w.model->transcription().speechEndpoint()->server().has_value(); }, 20000);
    }
    bool runAutomatically()
    {
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->autoTranscribeAfterDelay();
        return ended.wait(60000) || ended.count() > 0;
    }
};

// Pictures for a person to look at, once the window's animations have played.
void saveShot(QWidget& view, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(1500);
    view.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The settings the prompt's "この端末の音声認識サーバーを設定" opens over the window.
ConnectionSettingsDialog* openSettings(ProjectView& view, TranscribePromptView& prompt)
{
    prompt.setUpButton()->click();
    ConnectionSettingsDialog* settings = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] { return (settings = view.findChild<ConnectionSettingsDialog*>()) != nullptr; }, 5000);
    return opened ? settings : nullptr;
}

QStringList leftovers()
{
    return QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("stt-*") }, QDir::Files);
}

// What a failing check says: the window's error, and whether the recogniser answered.
QString errorText(const ProjectViewModel& model)
{
    QString text = model.appError()
        ? model.appError()->title + QStringLiteral(": ") + model.appError()->cause
        : QStringLiteral("no error");
    if (const SpeechEndpoint* endpoint = model.transcription().speechEndpoint()) {
        const LocalEndpoint::Probe& probe = endpoint->lastProbe();
        text += QStringLiteral("; last probe of %1: outcome %2, HTTP %3 %4")
                    .arg(probe.base.toString())
                    .arg(int(probe.outcome))
                    .arg(probe.status)
                    .arg(probe.serverMessage);
    }
    return text;
}

} // namespace

class DeviceRouteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void japaneseGoesToTheLocalRecogniserWhenSet()
    {
        JapaneseWindow j;
        QVERIFY(j.speakJapanese());
        QVERIFY(j.useRecogniser());
        QVERIFY(j.w.model->deviceRouteAvailable());
        QVERIFY(j.runAutomatically());
        QCOMPARE(j.cloudCalls, 0);
        QVERIFY(!j.w.model->appError());

        QCOMPARE(j.fake.uploads().size(), 1);
        const FakeSpeechEndpoint::Upload& upload = j.fake.uploads().first();
        QCOMPARE(j.fake.requestFaults(upload, QStringLiteral("ja")), QStringList());
        QCOMPARE(upload.heard.size(), 2);

        // Speech where the recogniser heard it, silence around.
        const TranscriptBlockList& blocks = j.w.document.project().blocks;
        QStringList kinds;
        QList<WordTimestamp> words;
        for (const TranscriptBlock& b : blocks) {
            kinds.append(b.kind == BlockKind::Speech ? b.text : QStringLiteral("(silence)"));
            words.append(b.words);
        }
        QCOMPARE(kinds,
            (QStringList { QStringLiteral("(silence)"), QStringLiteral("こんにちは"),
                QStringLiteral("(silence)"), QStringLiteral("ありがとう"),
                QStringLiteral("(silence)") }));
        QCOMPARE(words.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(words[i].start, upload.heard[i].start);
            QCOMPARE(words[i].end, upload.heard[i].end);
        }
        QVERIFY(leftovers().isEmpty());
    }

    void withoutTheSettingJapaneseGoesToTheCloudWhenSignedIn()
    {
        JapaneseWindow j;
        j.w.fakes.token = QStringLiteral("token");
        QVERIFY(j.speakJapanese());
        QVERIFY(!j.w.model->deviceRouteAvailable());
        QVERIFY(j.runAutomatically());
        QCOMPARE(j.cloudCalls, 1);
        QVERIFY(j.fake.server().requests().isEmpty());
        QCOMPARE(j.w.document.project().blocks, j.w.fakes.transcript);
    }

    // Japanese, no recogniser, signed out: no run that must fail; the window opens on
    // the prompt, which names both ways in and leads to the settings.
    void withNoRouteTheWindowOpensOnThePrompt()
    {
        JapaneseWindow j;
        QVERIFY(j.speakJapanese());
        TourAnchors anchors;
        ProjectView view(*j.w.model, anchors);
        view.resize(1100, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!j.w.model->deviceRouteAvailable());
        QVERIFY(!j.w.model->automaticRoute());

        QSignalSpy ended(j.w.model.get(), &ProjectViewModel::pipelineRunEnded);
        j.w.model->autoTranscribeAfterDelay();
        j.w.model->startPipelineIfNeeded();
        QVERIFY(!ended.wait(1500));
        QCOMPARE(j.cloudCalls, 0);
        QVERIFY(!j.w.model->appError());
        QVERIFY(!j.w.model->transcription().isWorking());

        TranscribePromptView* prompt = view.transcribePrompt();
        QVERIFY(prompt->isVisible());
        QVERIFY(!prompt->button()->isVisible());
        QVERIFY(prompt->waysText().contains(QStringLiteral("(ja)")));
        QCOMPARE(prompt->setUpButton()->text(), QStringLiteral("この端末の音声認識サーバーを設定"));
        QCOMPARE(
            prompt->cloudButton()->text(), QStringLiteral("サインインしてクラウドで文字起こし"));
        QVERIFY(prompt->setUpButton()->isVisible() && prompt->cloudButton()->isVisible());
        saveShot(view, QStringLiteral("no-route-prompt"));

        ConnectionSettingsDialog* settings = openSettings(view, *prompt);
        QVERIFY(settings);
        // Pointing it at a recogniser turns the device route on and the prompt back.
        settings->speechPanel()->addressField()->setText(j.fake.baseUrl());
        settings->saveButton()->click();
        QVERIFY(j.w.model->deviceRouteAvailable());
        QVERIFY(QTest::qWaitFor([&] { return prompt->button()->isVisible(); }, 20000));
        QVERIFY(!prompt->setUpButton()->isVisible());
    }

    // A new user's road: a Japanese file imported into an empty project, the prompt
    // that explains both ways, the settings, 接続テスト against the recogniser, then the
    // transcription and its blocks. A picture of each step.
    void walkthroughFromImportToBlocks()
    {
        WindowFixture w { false, QStringLiteral("ja") };
        const EditorServices standard = EditorServices::standard(*w.defaults);
        w.model->services().transcribeFile = standard.transcribeFile;
        w.model->services().deviceRecognizes = standard.deviceRecognizes;
        FakeSpeechEndpoint fake;
        fake.words = QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") };
        // whisper.cpp's shape: no model list, words inside each segment.
        fake.listsModels = false;
        fake.answer = [](const FakeSpeechEndpoint::Upload&, const QJsonObject& heard) {
            return FakeHttpServer::Response::json(
                200, QJsonDocument(FakeSpeechEndpoint::wordsInsideSegments(heard)).toJson());
        };
        const QString dir = w.dir.path();
        const QString file = dir + QStringLiteral("/インタビュー.wav");
        QVERIFY(fixtures::speech(dir + QStringLiteral("/a.wav"), QStringLiteral("こんにちは"),
                    48000, QStringLiteral("ja"))
            && fixtures::speech(dir + QStringLiteral("/b.wav"), QStringLiteral("ありがとう"), 48000,
                QStringLiteral("ja"))
            && fixtures::silence(dir + QStringLiteral("/q.wav"), 1.5, 48000)
            && fixtures::run(QStringLiteral("sox"),
                { dir + QStringLiteral("/q.wav"), dir + QStringLiteral("/a.wav"),
                    dir + QStringLiteral("/q.wav"), dir + QStringLiteral("/b.wav"),
                    dir + QStringLiteral("/q.wav"), file }));

        TourAnchors anchors;
        EditorSlots slots;
        slots.waveform = makeWaveform;
        slots.seekBar = makeSeekBar;
        slots.bgmLane = makeBGMLane;
        slots.blockList = makeBlockList;
        slots.toolbar = [](ProjectViewModel& model, QWidget* parent) -> QWidget* {
            return new TransportBarView(model, {}, parent);
        };
        ProjectView view(*w.model, anchors, slots);
        view.resize(1100, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy imported(&w.model->intake(), &MediaIntake::audioImportEnded);
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->handleAudioImport({ file });
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 20000);
        w.model->startPipelineIfNeeded();

        // 1: no run that must fail; the prompt names both ways in.
        QVERIFY(!ended.wait(1500));
        QVERIFY2(!w.model->appError(), qPrintable(errorText(*w.model)));
        TranscribePromptView* prompt = view.transcribePrompt();
        QTRY_VERIFY(prompt->isVisible());
        QVERIFY(prompt->setUpButton()->isVisible() && prompt->cloudButton()->isVisible());
        QVERIFY(prompt->waysText().contains(QStringLiteral("サインインしてクラウドで文字起こし")));
        w.tour.end(true); // the first-run tour aside, for the pictures
        saveShot(view, QStringLiteral("walk-1-prompt"));

        // 2: the settings, from the prompt.
        ConnectionSettingsDialog* settings = openSettings(view, *prompt);
        QVERIFY(settings && QTest::qWaitForWindowExposed(settings));
        saveShot(*settings, QStringLiteral("walk-2-settings"));

        // 3: the test server's address, and 接続テスト.
        EndpointSettingsPanel* speech = settings->speechPanel();
        speech->addressField()->setText(fake.baseUrl());
        saveShot(*settings, QStringLiteral("walk-3-address"));
        QSignalSpy tested(speech, &EndpointSettingsPanel::testFinished);
        speech->testButton()->click();
        QVERIFY(tested.wait(60000));
        QVERIFY2(tested.first().first().toBool(), qPrintable(speech->resultText()));
        QVERIFY(speech->resultText().contains(QStringLiteral("モデル一覧はありません")));
        saveShot(*settings, QStringLiteral("walk-4-test-ok"));
        settings->saveButton()->click();

        // 4: the device route is there; the transcription runs and blocks appear.
        QVERIFY(QTest::qWaitFor([&] { return prompt->button()->isVisible(); }, 20000));
        saveShot(view, QStringLiteral("walk-5-ready"));
        prompt->button()->click();
        QVERIFY(QTest::qWaitFor([&] { return w.model->transcription().isWorking(); }, 5000));
        saveShot(view, QStringLiteral("walk-6-transcribing"));
        QVERIFY(ended.wait(60000) || ended.count() > 0);
        QVERIFY2(!w.model->appError(), qPrintable(errorText(*w.model)));
        QStringList texts;
        for (const TranscriptBlock& b : w.document.project().blocks) {
            if (b.kind == BlockKind::Speech)
                texts.append(b.text);
        }
        QCOMPARE(
            texts, (QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") }));
        saveShot(view, QStringLiteral("walk-7-blocks"));
    }

    // English has an installed model here: the device is offered and transcribes.
    void englishIsOfferedOnTheDevice()
    {
        WindowFixture w { true, QStringLiteral("en") };
        const EditorServices standard = EditorServices::standard(*w.defaults);
        w.model->services().transcribeFile = standard.transcribeFile;
        w.model->services().deviceRecognizes = standard.deviceRecognizes;
        QVERIFY(fixtures::speech(w.packagePath + QStringLiteral("/Audio/take.wav"),
            QStringLiteral("hello world. this is a test of the recorder."), 16000,
            QStringLiteral("en-us")));
        QVERIFY(w.model->deviceRouteAvailable());
        TransportBar bar(*w.model);
        QStringList titles;
        for (const TransportBar::Choice& c : bar.transcriptionChoices())
            titles.append(c.title);
        QVERIFY(titles.contains(QStringLiteral("この端末で文字起こし(外部送信なし)")));
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->startPipeline(false);
        QVERIFY(ended.wait(120000) || ended.count() > 0);
        QVERIFY2(!w.model->appError(), qPrintable(errorText(*w.model)));
        bool speech = false;
        for (const TranscriptBlock& b : w.document.project().blocks)
            speech = speech || (b.kind == BlockKind::Speech && !b.words.isEmpty());
        QVERIFY(speech);
    }

    void removingTheSettingGoesBackToTheCloud()
    {
        JapaneseWindow j;
        QVERIFY(j.useRecogniser());
        QVERIFY(j.w.model->deviceRouteAvailable());
        j.w.defaults->remove(SpeechEndpoint::kEndpointKey);
        QVERIFY(!j.w.model->deviceRouteAvailable());
    }

    void aFailingRecogniserLeavesTheProjectAsItWas()
    {
        JapaneseWindow j;
        QVERIFY(j.speakJapanese());
        j.fake.answer = [](const FakeSpeechEndpoint::Upload&, const QJsonObject&) {
            return FakeHttpServer::Response::json(500, R"({"error":"model crashed"})");
        };
        QVERIFY(j.useRecogniser());
        const PodProject before = j.w.document.project();
        QVERIFY(j.runAutomatically());
        QCOMPARE(j.cloudCalls, 0);
        QVERIFY(j.w.model->appError());
        const AppError& error = *j.w.model->appError();
        QCOMPARE(error.title, QStringLiteral("文字起こしに失敗しました"));
        QCOMPARE(error.cause,
            QStringLiteral("この端末の音声認識サーバー(%1)がエラーを返しました(HTTP 500): "
                           "model crashed。サーバーのログを確認してください。")
                .arg(j.fake.baseUrl()));
        QVERIFY(error.retry);
        // Both ways in: the settings, and the cloud through its sign-in.
        QCOMPARE(error.recoveryLabel, QStringLiteral("この端末の音声認識サーバーを設定"));
        QCOMPARE(error.alternativeLabel, QStringLiteral("サインインしてクラウドで文字起こし"));
        QVERIFY(error.nextStep->contains(QStringLiteral("「この端末の音声認識サーバーを設定」")));
        QCOMPARE(j.w.document.project(), before);
        QCOMPARE(j.w.undo.count(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !j.w.model->transcription().isWorking(); }, 5000));
        QCOMPARE(j.w.model->transcription().statusText(), QString());
        QVERIFY(leftovers().isEmpty());
    }

    void theWindowNamesTheDeviceRoute()
    {
        JapaneseWindow j;
        QVERIFY(j.speakJapanese());
        j.fake.answer = [](const FakeSpeechEndpoint::Upload&, const QJsonObject&) {
            return FakeHttpServer::Response::none();
        };
        j.fake.configure(*j.w.defaults, 5.0);
        QVERIFY(QTest::qWaitFor(
            [&] { return j.w.model->transcription().speechEndpoint()->server().has_value(); },
            20000));
        TourAnchors anchors;
        ProjectView view(*j.w.model, anchors);
        view.resize(1100, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QSignalSpy ended(j.w.model.get(), &ProjectViewModel::pipelineRunEnded);
        j.w.model->autoTranscribeAfterDelay();
        QVERIFY2(QTest::qWaitFor([&] { return j.fake.uploads().size() == 1; }, 20000),
            qPrintable(errorText(*j.w.model)));
        QCOMPARE(view.transcribingView()->statusText(),
            QStringLiteral("文字起こし中…(オンデバイス音声認識)"));
        saveShot(view, QStringLiteral("device-route-window"));
        saveShot(*view.transcribingView(), QStringLiteral("device-route-status"));

        // The recogniser never answers: the device route's message, with a retry.
        QVERIFY(ended.wait(60000) || ended.count() > 0);
        QVERIFY(QTest::qWaitFor([&] { return view.errorAlert()->isPresented(); }, 5000));
        QCOMPARE(view.errorAlert()->error()->cause,
            QStringLiteral("この端末の音声認識サーバー(%1)が応答しませんでした。"
                           "サーバーが起動しているか、接続設定のアドレスを確認してください。")
                .arg(j.fake.baseUrl()));
        QVERIFY(j.w.document.project().blocks.isEmpty());
    }
};

QUILTRA_TEST_MAIN(DeviceRouteTest)
#include "tst_DeviceRoute.moc"
