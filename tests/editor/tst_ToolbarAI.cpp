/*
 * Runs cut detection and topic extraction through the transport bar and checks the markers,
 * groups, messages and undo steps they leave. Two routes can answer: a language model on the
 * device and a hosting service that needs a sign-in. A test picks the route by replacing functions
 * in the model's EditorServices, then starts a run and waits until the bar no longer reports it as
 * running. That wait must come before the results are read, because answers arrive through the
 * event loop. The menu rows are checked against the same running flags.
 */
#include "EditorFixture.h"
#include "editor/toolbar/ToolsPanel.h"
#include "editor/toolbar/TransportBar.h"
#include "platform/LanguageModel.h"
#include "support/FakeLanguageModelServer.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QMenu>
#include <QPromise>
#include <QTcpServer>

#include <memory>

namespace
{

// Blocks follow each other without gaps: block i runs from 2i to 2i + 2 seconds, so block 3 starts
// at 6 s. The tests work out marker times from this.
TranscriptBlockList speechBlocks(int count)
{
    TranscriptBlockList out;
    for (int i = 0; i < count; ++i)
        out.append(speechBlock(i * 2.0, i * 2.0 + 2, QStringLiteral("発言%1").arg(i)));
    return out;
}

Marker marker(double time, MarkerKind kind, const QString& label)
{
    Marker m;
    m.time = time;
    m.kind = kind;
    m.label = label;
    return m;
}

// Empty when there is no error, so a QTRY_COMPARE can poll it safely before the error has arrived.
QString cause(WindowFixture& w)
{
    return w.model->appError() ? w.model->appError()->cause : QString();
}

QString toastText(WindowFixture& w)
{
    return w.toast.current() ? w.toast.current()->text : QString();
}

// Searches depth first through the submenus and returns the first action whose text matches
// exactly, or nullptr. Rows change their text while running, so a miss can mean another state and
// not a missing row.
QAction* findAction(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = findAction(*a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Port 0 lets the system pick a free port. The server closes when the function returns, so nothing
// listens there any more and a connection is refused quickly.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A window of ten speech blocks (2 s each) with a manual marker, and its bar.
struct Window {
    // The blocks are added after the bar has been built, so the bar has to read them from the
    // document when a run starts. These updates leave no undo step, which is why tests can count
    // from 0.
    explicit Window(int count = 10)
    {
        w.document.updateProject(nullptr, [count](PodProject& p) {
            p.blocks = speechBlocks(count);
            p.markers = { marker(5.0, MarkerKind::Manual, QStringLiteral("目印")) };
        });
    }
    // Returns a reference, so assigning to a member replaces the function the bar will use.
    EditorServices& services() { return w.model->services(); }
    void signIn() { w.fakes.token = QStringLiteral("session"); }
    // The hosting service answers cuts from this list, and logs the lines it got.
    void answerCuts(const QList<CutSuggestion>& answer)
    {
        // The lambda holds this, so the Window must stay where it is while the service can be
        // called.
        services().suggestCuts
            = [this, answer](const QString&, const QList<HostingAPI::TranscriptLine>& lines) {
                  sentLines = lines;
                  ++cloudCalls;
                  // The captured list is const inside the lambda; the decay cast makes a plain
                  // copy, so the future has the list type the service expects and later calls can
                  // answer again.
                  return QtFuture::makeReadyFuture(std::decay_t<decltype(answer)>(answer));
              };
    }
    void answerTopics(const QList<HostingAPI::TopicGroup>& answer)
    {
        services().suggestTopics
            = [this, answer](const QString&, const QList<HostingAPI::TranscriptLine>& lines) {
                  sentLines = lines;
                  ++cloudCalls;
                  return QtFuture::makeReadyFuture(std::decay_t<decltype(answer)>(answer));
              };
    }
    const TranscriptBlockList& blocks() const { return w.document.project().blocks; }
    QList<Marker> markersOf(MarkerKind kind) const
    {
        QList<Marker> out;
        for (const Marker& m : w.document.project().markers)
            if (m.kind == kind)
                out.append(m);
        return out;
    }

    // Must be declared before the bar, which is built from its model.
    WindowFixture w;
    TransportBar bar { *w.model };
    QList<HostingAPI::TranscriptLine> sentLines;
    // Counts cut and topic requests together, so 0 proves that neither went to the hosting
    // service.
    int cloudCalls = 0;
};

const QString kNoCutRoute
    = QStringLiteral("カット検出に失敗: この端末はオンデバイス検出に非対応です。"
                     "クラウド検出には番組タブでのサインインが必要です。");

} // namespace

// Each test makes its own Window, so replaced services, sign-in and undo history do not carry
// over.
class ToolbarAITest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // There is neither a model nor a sign-in here, so both runs must end in an error that names
    // what is needed, and leave project and undo history alone.
    void withoutAnyRouteNothingChanges()
    {
        Window win;
        const PodProject before = win.w.document.project();
        win.bar.runCutDetection();
        QTRY_COMPARE(cause(win.w), kNoCutRoute);
        QVERIFY(!win.bar.isDetectingCuts());
        // Clears the first error, so the next check can be met only by one that the topic run
        // reports.
        win.w.model->setAppError(std::nullopt);
        win.bar.runTopicExtraction();
        QTRY_COMPARE(cause(win.w),
            QStringLiteral("トピック抽出に失敗: この端末はオンデバイス抽出に非対応です。"
                           "クラウド抽出には番組タブでのサインインが必要です。"));
        QVERIFY(!win.bar.isExtractingTopics());
        QCOMPARE(win.w.document.project(), before);
        QCOMPARE(win.w.undo.count(), 0);
    }

    void hostingRequestHoldsKeptSpeechOnly_data()
    {
        QTest::addColumn<int>("speechCount");
        QTest::addColumn<int>("expectedLines");
        QTest::addColumn<qint64>("lastIndex");
        // A speechCount of 0 stands for the hand-made mix in the test. 600 blocks are cut to the
        // first 500 lines, so the last index sent is 499.
        QTest::newRow("mixed blocks") << 0 << 1 << qint64(1);
        QTest::newRow("600 speech blocks") << 600 << 500 << qint64(499);
    }
    void hostingRequestHoldsKeptSpeechOnly()
    {
        QFETCH(int, speechCount);
        QFETCH(int, expectedLines);
        QFETCH(qint64, lastIndex);
        Window win;
        win.w.document.updateProject(nullptr, [speechCount](PodProject& p) {
            if (speechCount > 0) {
                p.blocks = speechBlocks(speechCount);
                return;
            }
            // By position: 0 is silence, 1 is kept speech, 2 is deleted and 3 has no text. Only
            // block 1 may be sent.
            TranscriptBlock gap = speechBlock(0, 1, QStringLiteral("x"));
            gap.kind = BlockKind::Silence;
            TranscriptBlock gone = speechBlock(2, 3, QStringLiteral("b"));
            gone.isDeleted = true;
            p.blocks = { gap, speechBlock(1, 2, QStringLiteral("a")), gone,
                speechBlock(3, 4, QString()) };
        });
        win.signIn();
        win.answerCuts({});
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(win.sentLines.size(), expectedLines);
        // The index is the block's place in the whole project, not in the list sent: the single
        // line of the mixed case carries 1, not 0. Answers refer back to blocks by this number.
        QCOMPARE(win.sentLines.first().index, qint64(speechCount > 0 ? 0 : 1));
        QCOMPARE(win.sentLines.last().index, lastIndex);
        if (speechCount == 0)
            QCOMPARE(win.sentLines.first().text, QStringLiteral("a"));
    }

    void cutsMarkTheirBlocksAsOneStep()
    {
        Window win;
        win.signIn();
        // The range is given backwards, from 3 to 1, and must still cover blocks 1, 2 and 3.
        win.answerCuts({ { 3, 1, QStringLiteral("やり直します") } });
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(toastText(win.w), QStringLiteral("1 件のカット候補に印を付けました"));
        QCOMPARE(win.w.toast.current()->style, ToastMessage::Style::success);
        const QList<Marker> cuts = win.markersOf(MarkerKind::Cut);
        QCOMPARE(cuts.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cuts[i].time, win.blocks()[i + 1].start);
            QCOMPARE(cuts[i].label, QStringLiteral("やり直します"));
        }
        // Sorted among the others: the manual marker at 5 s sits between 4 s and 6 s.
        const QList<Marker>& all = win.w.document.project().markers;
        // The order by time is 2, 4, 5 and 6 s, which puts the manual marker at position 2.
        QCOMPARE(all.size(), 4);
        QCOMPARE(all[2].kind, MarkerKind::Manual);
        // Three markers from one run make a single undo step, so one undo takes the whole run
        // back.
        QCOMPARE(win.w.undo.count(), 1);

        // A second run replaces the cut markers only.
        win.answerCuts({ { 8, 8, QString() } });
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(win.markersOf(MarkerKind::Cut).size(), 1);
        QCOMPARE(win.markersOf(MarkerKind::Cut).first().label, QStringLiteral("カット指示"));
        QCOMPARE(win.markersOf(MarkerKind::Manual).size(), 1);
        // Undo brings back the three markers the second run replaced, which also gives the next
        // part old markers to remove.
        win.w.undo.undo();
        QCOMPARE(win.markersOf(MarkerKind::Cut).size(), 3);

        // Nothing found: the old cut markers still go, and the toast says so.
        win.answerCuts({ { 40, 50, QStringLiteral("x") } });
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QVERIFY(win.markersOf(MarkerKind::Cut).isEmpty());
        QCOMPARE(toastText(win.w), QStringLiteral("カット指示は見つかりませんでした"));
        QCOMPARE(win.w.toast.current()->style, ToastMessage::Style::info);
    }

    void topicsReplaceTheGroups()
    {
        Window win;
        win.signIn();
        // Of 5, -1 and 99 only 5 is a block. In the second topic 10 is one past the last block and
        // -2 lies before the first, so the whole group is dropped and the toast counts one.
        win.answerTopics({ { QStringLiteral("本編"), { 5, -1, 99 } },
            { QStringLiteral("はみ出し"), { 10, -2 } } });
        win.bar.runTopicExtraction();
        QTRY_VERIFY(!win.bar.isExtractingTopics());
        const QList<BlockGroup>& groups = win.w.document.project().groups;
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].title, QStringLiteral("本編"));
        QCOMPARE(groups[0].blockIDs, QList<QString> { win.blocks()[5].id });
        QCOMPARE(toastText(win.w), QStringLiteral("1 件のトピックにまとめました。"));
        QCOMPARE(win.w.document.project().markers.size(), 1); // markers stay

        // An empty answer clears the groups and says so; undo brings them back.
        win.answerTopics({});
        win.bar.runTopicExtraction();
        QTRY_VERIFY(!win.bar.isExtractingTopics());
        QVERIFY(win.w.document.project().groups.isEmpty());
        QCOMPARE(cause(win.w), QStringLiteral("トピックを抽出できませんでした。"));
        win.w.undo.undo();
        QCOMPARE(win.w.document.project().groups.size(), 1);
    }

    void aHostingFailureIsReported()
    {
        Window win;
        win.signIn();
        // The future is already failed when it is returned, so the bar has to handle an exception
        // and not just a missing answer.
        win.services().suggestCuts = [](const QString&, const QList<HostingAPI::TranscriptLine>&) {
            return QtFuture::makeExceptionalFuture<QList<CutSuggestion>>(std::make_exception_ptr(
                QuiltraError(5, QStringLiteral("サーバーが混雑しています。"))));
        };
        win.bar.runCutDetection();
        QTRY_COMPARE(cause(win.w), QStringLiteral("カット検出に失敗: サーバーが混雑しています。"));
        QVERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(win.w.undo.count(), 0);
    }

    void rowsFollowTheFlags()
    {
        Window win;
        win.signIn();
        // Unfinished promises keep the runs open until the test ends them. They are shared because
        // QPromise can't be copied, while a function stored in the services must be copyable.
        auto promise = std::make_shared<QPromise<QList<CutSuggestion>>>();
        promise->start();
        win.services().suggestCuts
            = [promise](const QString&, const QList<HostingAPI::TranscriptLine>&) {
                  return promise->future();
              };
        QMenu menu;
        ToolsPanel::populate(menu, win.bar, {});
        QAction* cuts = findAction(menu, QStringLiteral("カット候補を検出"));
        QVERIFY(cuts && cuts->isEnabled());
        QVERIFY(findAction(menu, QStringLiteral("トピック抽出"))->isEnabled());
        QVERIFY(findAction(menu, QStringLiteral("フィラー削除・間を詰める"))->isEnabled());
        cuts->trigger();
        QVERIFY(win.bar.isDetectingCuts());
        // The menu is filled again after each change and its rows are looked up anew; actions
        // found in an earlier fill are not used again.
        ToolsPanel::populate(menu, win.bar, {});
        QAction* running = findAction(menu, QStringLiteral("カット候補を検出中…"));
        QVERIFY(running && !running->isEnabled());
        QVERIFY(findAction(menu, QStringLiteral("トピック抽出"))->isEnabled());
        win.bar.runCutDetection(); // ignored while running

        // A topic run disables its own row only, and shows in the status area.
        auto topics = std::make_shared<QPromise<QList<HostingAPI::TopicGroup>>>();
        topics->start();
        win.services().suggestTopics
            = [topics](const QString&, const QList<HostingAPI::TranscriptLine>&) {
                  return topics->future();
              };
        win.bar.runTopicExtraction();
        QVERIFY(win.bar.isExtractingTopics());
        // Both runs are open at this point, and the status area shows the topic run.
        QCOMPARE(win.bar.status().text, QStringLiteral("トピックを抽出中…"));
        ToolsPanel::populate(menu, win.bar, {});
        QVERIFY(!findAction(menu, QStringLiteral("トピック抽出"))->isEnabled());
        QVERIFY(findAction(menu, QStringLiteral("拍手を目印にする"))->isEnabled());

        // Finishing with an empty list is a normal end. The bar learns of it through the event
        // loop, so the flags are awaited.
        promise->addResult(QList<CutSuggestion> {});
        promise->finish();
        topics->addResult(QList<HostingAPI::TopicGroup> {});
        topics->finish();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QTRY_VERIFY(!win.bar.isExtractingTopics());
        ToolsPanel::populate(menu, win.bar, {});
        QVERIFY(findAction(menu, QStringLiteral("カット候補を検出"))->isEnabled());

        // Without blocks the AI submenu is gone and the finishing row is off.
        win.w.document.updateProject(nullptr, [](PodProject& p) { p.blocks.clear(); });
        ToolsPanel::populate(menu, win.bar, {});
        QVERIFY(!findAction(menu, QStringLiteral("カット候補を検出")));
        QVERIFY(!findAction(menu, QStringLiteral("フィラー削除・間を詰める"))->isEnabled());
    }

    void theLocalModelAnswersOnTheDevice()
    {
        Window win;
        FakeLanguageModelServer fake;
        // The server's address goes into the defaults before the standard services are built from
        // them.
        fake.configure(*win.w.defaults);
        const EditorServices standard = EditorServices::standard(*win.w.defaults);
        // Takes over just the on-device functions. The hosting functions are then replaced by
        // counting ones, so with a sign-in both routes are open and cloudCalls shows which was
        // used.
        win.services().languageModelAvailable = standard.languageModelAvailable;
        win.services().detectCuts = standard.detectCuts;
        win.services().extractTopics = standard.extractTopics;
        QTRY_VERIFY(win.services().languageModelAvailable());
        win.signIn();
        win.answerCuts({ { 0, 0, QStringLiteral("cloud") } });
        win.answerTopics({ { QStringLiteral("クラウド"), { 0 } } });
        // Replies are queued before the run that needs them. The range 2 to 3 includes both ends
        // and so gives two markers.
        fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("cuts"),
            QJsonArray { QJsonObject { { QStringLiteral("startIndex"), 2 },
                { QStringLiteral("endIndex"), 3 },
                { QStringLiteral("phrase"), QStringLiteral("今のなしで") } } } } }));
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(win.cloudCalls, 0);
        const QList<Marker> cuts = win.markersOf(MarkerKind::Cut);
        QCOMPARE(cuts.size(), 2);
        QCOMPARE(cuts[0].label, QStringLiteral("今のなしで"));
        QCOMPARE(cuts[0].time, win.blocks()[2].start);

        // Topics are found on the device too.
        fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("topics"),
            QJsonArray { QJsonObject { { QStringLiteral("title"), QStringLiteral("端末") },
                { QStringLiteral("startIndex"), 0 }, { QStringLiteral("endIndex"), 1 } } } } }));
        win.bar.runTopicExtraction();
        QTRY_VERIFY(!win.bar.isExtractingTopics());
        QCOMPARE(fake.requests().size(), 2);
        QCOMPARE(win.cloudCalls, 0);
        QCOMPARE(win.w.document.project().groups.first().title, QStringLiteral("端末"));

        // A failing model is reported as it is, without a retry through the cloud.
        fake.replies.append(FakeHttpServer::Response::json(500, R"({"error":{"message":"oom"}})"));
        // The failed run must also leave the two cut markers from the first run in place, as the
        // last check confirms.
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        QCOMPARE(cause(win.w),
            QStringLiteral(
                "カット検出に失敗: 端末内の言語モデルがエラーを返しました(HTTP 500): oom"));
        QCOMPARE(win.cloudCalls, 0);
        QCOMPARE(win.markersOf(MarkerKind::Cut).size(), 2);
    }

    void aServerThatIsDownLeavesTheHostingRoute()
    {
        Window win;
        // Points the model at a port where nothing listens: an address is configured, but the
        // model can't become available.
        win.w.defaults->setString(LanguageModel::kEndpointKey,
            QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
        const EditorServices standard = EditorServices::standard(*win.w.defaults);
        win.services().languageModelAvailable = standard.languageModelAvailable;
        win.services().detectCuts = standard.detectCuts;
        win.signIn();
        win.answerCuts({ { 1, 1, QStringLiteral("えーと") } });
        win.bar.runCutDetection();
        QTRY_VERIFY(!win.bar.isDetectingCuts());
        // Exactly one hosting request: with the device route out, the run goes to the service once
        // and its answer is applied as usual.
        QCOMPARE(win.cloudCalls, 1);
        QCOMPARE(win.markersOf(MarkerKind::Cut).size(), 1);
    }
};

QUILTRA_TEST_MAIN(ToolbarAITest)
#include "tst_ToolbarAI.moc"
