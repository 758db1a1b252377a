#include "EditorFixture.h"
#include "support/FakeLanguageModelServer.h"
#include "support/TestMain.h"
#include "transcription/PipelineProgress.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using Step = PipelineProgress::Step;
using Status = PipelineProgress::Status;

namespace
{

QStringList statuses(const PipelineProgress& progress)
{
    static const QStringList names { QStringLiteral("pending"), QStringLiteral("running"),
        QStringLiteral("done"), QStringLiteral("skipped") };
    QStringList out;
    for (Step step : PipelineProgress::allSteps())
        out.append(names.at(int(progress.statusOf(step))));
    return out;
}

bool runToEnd(WindowFixture& w, bool useCloud = false)
{
    QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
    w.model->startPipeline(useCloud);
    return ended.wait(20000) || ended.count() > 0;
}

int markersOf(const PodProject& project, MarkerKind kind)
{
    return int(std::count_if(project.markers.cbegin(), project.markers.cend(),
        [kind](const Marker& m) { return m.kind == kind; }));
}

// Waits until the run asks the model and the step shows as running.
bool waitForStep(WindowFixture& w, Step step)
{
    return QTest::qWaitFor(
        [&] { return w.model->pipeline().statusOf(step) == Status::running; }, 20000);
}

} // namespace

class PipelineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedOutRunsOnTheDeviceAndSkipsTheAI()
    {
        WindowFixture w;
        QVERIFY(runToEnd(w));
        const PodProject& project = w.document.project();
        QCOMPARE(project.blocks, w.fakes.transcript);
        QCOMPARE(markersOf(project, MarkerKind::Clap), 1);
        QVERIFY(project.groups.isEmpty());
        QCOMPARE(statuses(w.model->pipeline()),
            (QStringList { QStringLiteral("done"), QStringLiteral("done"),
                QStringLiteral("skipped"), QStringLiteral("skipped") }));
        QVERIFY(!w.model->pipeline().isActive());
        QCOMPARE(w.model->pipeline().detail(), QString());
        QVERIFY(w.toast.current());
        QCOMPARE(w.toast.current()->text, QStringLiteral("文字起こしが完了しました(3 ブロック)"));
        QCOMPARE(w.toast.current()->style, ToastMessage::Style::success);
        QCOMPARE(w.fakes.notifications,
            QStringList { QStringLiteral(
                "文字起こしが完了しました|ブロック編集を始められます(3 ブロック)") });
        QCOMPARE(w.undo.count(), 1);
    }

    void signedInAddsTopicsAndCutsAsTheirOwnUndoSteps()
    {
        WindowFixture w;
        w.fakes.token = QStringLiteral("session");
        QVERIFY(runToEnd(w));
        const PodProject& project = w.document.project();
        QCOMPARE(statuses(w.model->pipeline()),
            (QStringList { QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"),
                QStringLiteral("done") }));
        QCOMPARE(project.groups.size(), 1);
        QCOMPARE(project.groups.first().blockIDs.size(), 3);
        QCOMPARE(markersOf(project, MarkerKind::Topic), 1);
        QCOMPARE(markersOf(project, MarkerKind::Cut), 1);
        QCOMPARE(w.undo.count(), 3);

        w.undo.undo();
        QCOMPARE(markersOf(w.document.project(), MarkerKind::Cut), 0);
        QCOMPARE(w.document.project().groups.size(), 1);
        w.undo.undo();
        QVERIFY(w.document.project().groups.isEmpty());
        QCOMPARE(markersOf(w.document.project(), MarkerKind::Topic), 0);
        QCOMPARE(w.document.project().blocks.size(), 3);
        w.undo.undo();
        QVERIFY(w.document.project().blocks.isEmpty());
        QCOMPARE(markersOf(w.document.project(), MarkerKind::Clap), 0);
    }

    void aFailedRouteEndsSkipped()
    {
        WindowFixture w;
        w.fakes.token = QStringLiteral("session");
        w.fakes.topicsFail = true;
        QVERIFY(runToEnd(w));
        QCOMPARE(w.model->pipeline().statusOf(Step::topics), Status::skipped);
        QCOMPARE(w.model->pipeline().statusOf(Step::cuts), Status::done);
        QVERIFY(w.document.project().groups.isEmpty());
        QCOMPARE(w.undo.count(), 2);
    }

    // A model that never answers: キャンセル ends the run at once with the transcript
    // kept, and the request stops on its worker.
    void cancelStopsASilentModel()
    {
        WindowFixture w;
        FakeLanguageModelServer fake;
        fake.answer = [](const FakeLanguageModelServer::Request&) {
            return FakeHttpServer::Response::none();
        };
        fake.configure(*w.defaults);
        const std::shared_ptr<LanguageModel> model = attachLanguageModel(w);
        QTRY_VERIFY(model->isAvailable());
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->startPipeline(false);
        QVERIFY(waitForStep(w, Step::topics));
        QVERIFY(fake.server().waitForRequests(2));
        QVERIFY(w.model->pipeline().isCancellable());
        QElapsedTimer clock;
        clock.start();
        w.model->pipeline().requestCancel();
        QVERIFY(ended.wait(5000) || ended.count() > 0);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!w.model->pipeline().isActive());
        QCOMPARE(statuses(w.model->pipeline()),
            (QStringList { QStringLiteral("done"), QStringLiteral("done"),
                QStringLiteral("skipped"), QStringLiteral("skipped") }));
        QCOMPARE(w.document.project().blocks, w.fakes.transcript);
        QCOMPARE(w.undo.count(), 1);
        // The waiting request let go of its thread.
        QTRY_COMPARE_WITH_TIMEOUT(LanguageModel::pool()->activeThreadCount(), 0, 5000);
    }

    // A trickle of bytes: the request fails at its deadline (a few seconds here) and
    // the signed-in step falls back to the hosting service.
    void aTrickleTimesOutAndFallsBackToTheCloud()
    {
        WindowFixture w;
        w.fakes.token = QStringLiteral("session");
        FakeLanguageModelServer fake;
        fake.answer = [](const FakeLanguageModelServer::Request&) {
            FakeHttpServer::Response trickle;
            trickle.trickleMs = 1000;
            return trickle;
        };
        fake.configure(*w.defaults, 2);
        const std::shared_ptr<LanguageModel> model = attachLanguageModel(w);
        QTRY_VERIFY(model->isAvailable());
        QVERIFY(runToEnd(w));
        QVERIFY(!fake.requests().isEmpty());
        QCOMPARE(statuses(w.model->pipeline()),
            (QStringList { QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"),
                QStringLiteral("done") }));
        QCOMPARE(w.document.project().groups.size(), 1); // the hosting answer
        QCOMPARE(markersOf(w.document.project(), MarkerKind::Cut), 1);
    }

    // A server that stops after the probe: signed in, the hosting service answers;
    // signed out, the steps end skipped and the model counts as gone.
    void aServerThatDiesAfterTheProbeFallsBack_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void aServerThatDiesAfterTheProbeFallsBack()
    {
        QFETCH(bool, signedIn);
        WindowFixture w;
        if (signedIn)
            w.fakes.token = QStringLiteral("session");
        FakeLanguageModelServer fake;
        fake.configure(*w.defaults);
        const std::shared_ptr<LanguageModel> model = attachLanguageModel(w);
        QTRY_VERIFY(model->isAvailable());
        fake.server().stopListening();
        QVERIFY(runToEnd(w));
        const Status expected = signedIn ? Status::done : Status::skipped;
        QCOMPARE(w.model->pipeline().statusOf(Step::topics), expected);
        QCOMPARE(w.model->pipeline().statusOf(Step::cuts), expected);
        QCOMPARE(w.document.project().groups.size(), signedIn ? 1 : 0);
        QTRY_VERIFY(!model->isProbing());
        QVERIFY(!model->isAvailable());
    }

    // A server started after the window opened is used by the next run.
    void aServerStartedLaterIsUsed()
    {
        WindowFixture w;
        FakeLanguageModelServer fake;
        fake.configure(*w.defaults);
        fake.server().stopListening();
        const std::shared_ptr<LanguageModel> model = attachLanguageModel(w);
        QTRY_VERIFY(!model->isProbing());
        QVERIFY(!model->isAvailable());
        QVERIFY(fake.server().listenAgain());
        QVERIFY(runToEnd(w));
        QVERIFY(model->isAvailable());
        QVERIFY(!fake.requests().isEmpty()); // asked on the device
        QCOMPARE(w.model->pipeline().statusOf(Step::topics), Status::done);
        QCOMPARE(w.model->pipeline().statusOf(Step::cuts), Status::done);
    }

    void noSpeechStillReportsZeroBlocks()
    {
        WindowFixture w;
        w.fakes.transcript.clear();
        w.fakes.claps.clear();
        QVERIFY(runToEnd(w));
        QVERIFY(w.document.project().blocks.isEmpty());
        QCOMPARE(w.toast.current()->text, QStringLiteral("文字起こしが完了しました(0 ブロック)"));
    }

    void cloudRunSignedOutFailsWithRetry()
    {
        // The real cloud client, with no session token in the keyring.
        WindowFixture w;
        w.model->services().transcribeInCloud
            = EditorServices::standard(*w.defaults).transcribeInCloud;
        const PodProject before = w.document.project();
        QVERIFY(runToEnd(w, true));
        QVERIFY(w.model->appError());
        const AppError& error = *w.model->appError();
        QCOMPARE(error.title, QStringLiteral("文字起こしに失敗しました"));
        QVERIFY(error.retry);
        // English is transcribed on this device, so the run can move here.
        QCOMPARE(error.recoveryLabel, std::optional<QString>(QStringLiteral("この端末で実行")));
        QVERIFY(error.recovery);
        QCOMPARE(w.document.project(), before);
        QVERIFY(QTest::qWaitFor([&] { return !w.model->pipeline().isActive(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !w.model->transcription().isWorking(); }, 5000));
        QCOMPARE(w.model->transcription().statusText(), QString());
        QCOMPARE(w.model->pipeline().statusOf(Step::claps), Status::pending);

        // "この端末で実行" runs the same pipeline on the device.
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        error.recovery();
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.document.project().blocks.size(), 3);
    }

    // The device cannot take the language: instead of moving the run there, the
    // failure leads to the settings that would let it, and to the sign-in.
    void cloudFailureLeadsToTheSettingsWhenTheDeviceCannot()
    {
        WindowFixture w(true, QStringLiteral("ja"));
        w.fakes.deviceLanguage = false;
        w.model->services().transcribeInCloud
            = EditorServices::standard(*w.defaults).transcribeInCloud;
        QVERIFY(runToEnd(w, true));
        const AppError& error = *w.model->appError();
        QVERIFY(error.retry);
        QCOMPARE(error.recoveryLabel, QStringLiteral("この端末の音声認識サーバーを設定"));
        QCOMPARE(error.alternativeLabel, QStringLiteral("サインインしてクラウドで文字起こし"));
        QVERIFY(error.nextStep->contains(QStringLiteral("「この端末の音声認識サーバーを設定」")));
        QVERIFY(!error.nextStep->contains(
            QStringLiteral("この端末での文字起こし(外部送信なし)を選べます")));
        int settingsOpened = 0;
        w.model->onOpenConnectionSettings = [&] { ++settingsOpened; };
        error.recovery();
        QCOMPARE(settingsOpened, 1);
    }

    void startsAreRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("no track") << QStringLiteral("track");
        QTest::newRow("file missing") << QStringLiteral("file");
        QTest::newRow("working") << QStringLiteral("working");
    }
    void startsAreRefused()
    {
        QFETCH(QString, why);
        WindowFixture w(why != QStringLiteral("track"));
        if (why == QStringLiteral("file"))
            QFile::remove(w.packagePath + QStringLiteral("/Audio/take.wav"));
        if (why == QStringLiteral("working"))
            w.model->transcription().setWorking(true);
        w.model->startPipeline(false);
        QTest::qWait(50);
        QCOMPARE(w.fakes.fileCalls, 0);
        QVERIFY(!w.model->pipeline().isActive());
    }

    void twoQuickStartsMakeOneRun()
    {
        WindowFixture w;
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->startPipeline(false);
        w.model->startPipeline(false);
        QVERIFY(ended.wait(20000));
        QTest::qWait(100);
        QCOMPARE(w.fakes.fileCalls, 1);
        QVERIFY(!w.model->appError());
    }

    void automaticRunDenoisesFirst_data()
    {
        QTest::addColumn<bool>("noiseCut");
        QTest::addColumn<bool>("alreadyDenoised");
        QTest::addColumn<int>("denoiseCalls");
        QTest::newRow("setting on") << true << false << 1;
        QTest::newRow("already denoised") << true << true << 0;
        QTest::newRow("setting off") << false << false << 0;
    }
    void automaticRunDenoisesFirst()
    {
        QFETCH(bool, noiseCut);
        QFETCH(bool, alreadyDenoised);
        QFETCH(int, denoiseCalls);
        WindowFixture w;
        w.defaults->setBool(ProjectViewModel::kAINoiseCutKey, noiseCut);
        if (alreadyDenoised)
            w.document.updateProject(nullptr, [](PodProject& p) {
                p.tracks[0].denoisedFromFileName = QStringLiteral("raw.wav");
            });
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->runAutomaticPipeline();
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.fakes.denoiseCalls, denoiseCalls);
        if (denoiseCalls)
            QCOMPARE(w.fakes.denoiseStrength, 0.55);
        // A failed noise cut still transcribes.
        QCOMPARE(w.fakes.fileCalls, 1);
    }

    void automaticRunGoesToTheCloudWhenSignedIn()
    {
        WindowFixture w;
        w.fakes.token = QStringLiteral("session");
        int cloudCalls = 0;
        w.model->services().transcribeInCloud
            = [&](const QString&, const QString&, EditorServices::Progress p) {
                  ++cloudCalls;
                  p(QStringLiteral("アップロード中…"));
                  return QtFuture::makeReadyFuture(w.fakes.transcript);
              };
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->runAutomaticPipeline();
        QVERIFY(ended.wait(20000));
        QCOMPARE(cloudCalls, 1);
        QCOMPARE(w.fakes.fileCalls, 0);
        QVERIFY(QTest::qWaitFor([&] { return !w.model->transcription().isWorking(); }, 5000));
    }

    void rangeWithoutSpeech()
    {
        WindowFixture w;
        TranscriptBlock silence = speechBlock(1, 3, QString());
        silence.kind = BlockKind::Silence;
        w.document.updateProject(nullptr, [&](PodProject& p) { p.blocks = { silence }; });
        QSignalSpy ended(w.model.get(), &ProjectViewModel::rangeTranscriptionEnded);
        w.model->transcribeSilenceBlock(silence);
        QVERIFY(w.model->transcribingBlockIDs().contains(silence.id));
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(w.model->transcribingBlockIDs().isEmpty());
        const AppError& error = *w.model->appError();
        QCOMPARE(error.title, QStringLiteral("発話が見つかりませんでした"));
        QCOMPARE(error.category, AppError::Category::Validation);
        QCOMPARE(error.cause, QStringLiteral("この区間からは音声を認識できませんでした。"));
        QCOMPARE(error.nextStep,
            std::optional<QString>(QStringLiteral(
                "無音や環境音だけの区間かもしれません。別の区間でお試しください。")));
        QVERIFY(!error.hasActions());
        QCOMPARE(w.document.project().blocks, TranscriptBlockList { silence });
    }

    void rangeFailureOffersRetry()
    {
        WindowFixture w;
        w.fakes.rangeFails = true;
        TranscriptBlock silence = speechBlock(1, 3, QString());
        silence.kind = BlockKind::Silence;
        w.document.updateProject(nullptr, [&](PodProject& p) { p.blocks = { silence }; });
        QSignalSpy ended(w.model.get(), &ProjectViewModel::rangeTranscriptionEnded);
        w.model->transcribeSilenceBlock(silence);
        QVERIFY(ended.wait(5000));
        QCOMPARE(w.model->appError()->title, QStringLiteral("文字起こしに失敗しました"));
        QVERIFY(w.model->appError()->retry);
        w.fakes.rangeFails = false;
        w.model->appError()->retry();
        QVERIFY(ended.wait(5000));
        QCOMPARE(w.fakes.rangeCalls, 2);
    }

    void rangeSplicesAndUndoBringsTheSilenceBack()
    {
        WindowFixture w;
        w.addTrack(QStringLiteral("guest.wav"));
        TranscriptBlock silence = speechBlock(120, 126, QString());
        silence.kind = BlockKind::Silence;
        silence.sourceFileName = QStringLiteral("guest.wav");
        const TranscriptBlock before = speechBlock(0, 120, QStringLiteral("before"));
        w.document.updateProject(nullptr, [&](PodProject& p) { p.blocks = { before, silence }; });
        w.fakes.rangeSpeech = { speechBlock(121, 123, QStringLiteral("found")) };
        QSignalSpy ended(w.model.get(), &ProjectViewModel::rangeTranscriptionEnded);
        w.model->transcribeSilenceBlock(silence);
        QVERIFY(ended.wait(5000));
        // The block's own file is read, and the new blocks keep it.
        QVERIFY(w.fakes.rangePath.endsWith(QStringLiteral("/Audio/guest.wav")));
        const TranscriptBlockList& blocks = w.document.project().blocks;
        QCOMPARE(blocks.first(), before);
        QVERIFY(blocks.size() >= 3);
        QCOMPARE(blocks.at(1).kind, BlockKind::Silence);
        QCOMPARE(blocks.at(1).start, 120.0);
        QCOMPARE(blocks.last().end, 126.0);
        for (qsizetype i = 1; i < blocks.size(); ++i)
            QCOMPARE(
                blocks.at(i).sourceFileName, std::optional<QString>(QStringLiteral("guest.wav")));
        QCOMPARE(w.undo.count(), 1);
        w.undo.undo();
        QCOMPARE(w.document.project().blocks, (TranscriptBlockList { before, silence }));
    }

    void rangeIsRefusedWhileATranscriptionWorks()
    {
        WindowFixture w;
        w.model->transcription().setWorking(true);
        w.model->transcribeSilenceBlock(speechBlock(0, 1, QString()));
        QVERIFY(w.model->transcribingBlockIDs().isEmpty());
        QCOMPARE(w.fakes.rangeCalls, 0);
    }
};

QUILTRA_TEST_MAIN(PipelineTest)
#include "tst_Pipeline.moc"
