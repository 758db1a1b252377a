/*
 * Works TopicPlannerPanel the way a host window and its user would, then checks the project, the
 * undo stack and the status texts. The Panel struct plays the host: it owns the document and undo
 * stack, answers the hooks from plain fields and records what the panel asks for. Suggestions come
 * from a fake language model or, with only a session token, from a fake hosting service. Answers
 * arrive through the event loop, so tests wait for isSuggesting, isAssessing or keyPhraseLoadingID
 * to clear before looking at results. The token outlives a single test and is therefore deleted
 * before each one.
 */
#include "assist/TopicPlannerPanel.h"
#include "hosting/HostingAPI.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "support/FakeHostingService.h"
#include "support/LanguageModelFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>

namespace
{

// The events are flushed even when no folder is set, so a test takes the same course with and
// without screenshots.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    // Rows made on a change are shown and the old ones deleted by posted events.
    QCoreApplication::sendPostedEvents();
    // A general flush can leave deferred deletes waiting for their event loop; naming the type
    // carries them out now, so old rows are gone from the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QStringList titles(const QuiltraDocument& document)
{
    QStringList out;
    for (const PlannedTopic& t : document.project().plannedTopics)
        out.append(t.title);
    return out;
}

// A panel on a document with its undo stack; the host's state in plain fields.
struct Panel {
    // The hooks hold this and read the fields when called. A Panel must therefore stay at its
    // address, and a changed field takes effect once the panel asks again, for instance in
    // refresh.
    explicit Panel(const LanguageModel& model, bool recordingMode = true)
        : recordingMode(recordingMode)
    {
        TopicPlannerPanel::Hooks hooks;
        hooks.undoStack = [this] { return &undo; };
        // The constructor's parameter hides the field of the same name; this-> reaches the field,
        // which tests change later.
        hooks.isRecordingMode = [this] { return this->recordingMode; };
        hooks.isRecording = [this] { return recording; };
        hooks.liveTranscriptionEnabled = [this] { return live; };
        hooks.liveLines = [this] { return lines; };
        hooks.jumpToBlock = [this](const QString& id) { jumped.append(id); };
        hooks.deleteBlocks = [this](const QList<QString>& ids) { deleted.append(ids); };
        hooks.openConnectionSettings = [this] { waysTaken.append(QStringLiteral("settings")); };
        hooks.signIn = [this] { waysTaken.append(QStringLiteral("sign-in")); };
        // Takes the place of a save dialog: it notes the offered name and returns the path the
        // test has set. An empty suggestedName afterwards means the panel did not ask.
        hooks.chooseNoteDestination = [this](QWidget*, const QString& name) {
            suggestedName = name;
            return destination;
        };
        panel = std::make_unique<TopicPlannerPanel>(document, model, hooks);
        panel->resize(TopicPlannerPanel::kWidth, 640);
        // Shown at once because rows are not built while the panel is hidden.
        panel->show();
    }
    // Goes through the input field and the Return key, so each name is trimmed and becomes an undo
    // step of its own, as when typed by a user.
    void addTopics(const QStringList& names)
    {
        for (const QString& name : names) {
            panel->addField()->setText(name);
            QTest::keyClick(panel->addField(), Qt::Key_Return);
        }
    }

    QuiltraDocument document;
    QUndoStack undo;
    bool recordingMode = true;
    bool recording = false;
    bool live = false;
    QList<PlannerLine> lines;
    QStringList jumped;
    // One entry per call, so a single deletion of two blocks can be told from two deletions of
    // one.
    QList<QList<QString>> deleted;
    QString destination;
    QString suggestedName;
    QStringList waysTaken;
    // Declared last so that it is destroyed first, while the document, the undo stack and the
    // fields its hooks read still exist.
    std::unique_ptr<TopicPlannerPanel> panel;
};

// Members are built in the order written, and each needs the one before: the folder gives the path
// for the defaults, and the model reads the defaults. The file does not exist, so no model is
// configured.
struct NoModel {
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    LanguageModel model { defaults };
};

} // namespace

class TopicPlannerPanelTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before the first test, so the service is configured before any panel can make the
    // client read its address.
    void initTestCase()
    {
        Defaults appDefaults;
        m_service.configure(appDefaults);
    }
    // Each test, and each data row, starts signed out; one that needs the token saves it itself.
    void init() { HostingAPI::deleteSessionToken(); }

    void aNewProjectPlansByHand()
    {
        NoModel none;
        Panel p(none.model);
        QVERIFY(p.panel->isRecordingFace());
        // No model and no token: suggestions off, manual adding works.
        QVERIFY(!p.panel->suggestButton()->isEnabled());
        // Both ways in to the suggestions are buttons that lead somewhere.
        const QList<QPushButton*> ways = p.panel->waysInButtons();
        QCOMPARE(ways.size(), 2);
        for (QPushButton* way : ways) {
            QVERIFY(way->isVisible());
            way->click();
        }
        QCOMPARE(
            p.waysTaken, (QStringList { QStringLiteral("settings"), QStringLiteral("sign-in") }));
        // An ideographic space and a tab count as blank too. The button and the Return key are
        // checked separately, as either could let an empty topic in.
        p.panel->addField()->setText(QStringLiteral(" \u3000\t"));
        QVERIFY(!p.panel->addButton()->isEnabled());
        QTest::keyClick(p.panel->addField(), Qt::Key_Return);
        QVERIFY(p.document.project().plannedTopics.isEmpty());
        p.addTopics({ QStringLiteral(" A "), QStringLiteral("B"), QStringLiteral("C"),
            QStringLiteral("D") });
        QCOMPARE(titles(p.document), (QStringList { "A", "B", "C", "D" }));
        QVERIFY(p.panel->addField()->text().isEmpty());
        QCOMPARE(p.undo.count(), 4);
        QCOMPARE(p.panel->topicList()->count(), 4);
        saveShot(*p.panel, QStringLiteral("01-planner-manual"));

        // A drag of the first row to position 3 reaches the project as B, C, A, D.
        p.panel->topicList()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3);
        // moveRow counts its target before the row is taken out: 3 is the gap in front of D, so A
        // ends up at index 2. The wait allows for the change to reach the project through the
        // event loop.
        QTRY_COMPARE(titles(p.document), (QStringList { "B", "C", "A", "D" }));
        const QString a = p.document.project().plannedTopics[2].id;
        p.panel->toggleDone(a);
        QVERIFY(p.document.project().plannedTopics[2].isDone);
        p.panel->moveTopic(p.document.project().plannedTopics[0].id, -1); // first up: unchanged
        QCOMPARE(titles(p.document), (QStringList { "B", "C", "A", "D" }));
        // Four adds, the drag, the tick and the move: the move changed no order but still takes a
        // step.
        QCOMPARE(p.undo.count(), 7);
        saveShot(*p.panel, QStringLiteral("02-planner-dragged-ticked"));
        // The first undo takes back the move without effect and the second the tick; the third,
        // below, takes back the drag.
        p.undo.undo();
        p.undo.undo();
        QVERIFY(!p.document.project().plannedTopics[2].isDone);
        p.undo.undo();
        QCOMPARE(titles(p.document), (QStringList { "A", "B", "C", "D" }));
        // The id still finds A, now back in front; index 2, where the id was read, holds C again.
        p.panel->deleteTopic(a);
        QCOMPARE(titles(p.document), (QStringList { "B", "C", "D" }));
    }

    void themeTypingIsOneUndoStep()
    {
        NoModel none;
        Panel p(none.model);
        p.panel->themeEditor()->setFocus();
        // Six keystrokes change the project at once, letter by letter, but share one undo step.
        QTest::keyClicks(p.panel->themeEditor(), QStringLiteral("travel"));
        QCOMPARE(p.document.project().showTheme, QStringLiteral("travel"));
        QCOMPARE(p.undo.count(), 1);
        // Ending the burst by hand adds no step; it only keeps later typing from joining this one.
        p.panel->finishThemeEdit();
        QCOMPARE(p.undo.count(), 1);
        p.addTopics({ QStringLiteral("X") });
        p.undo.undo();
        QCOMPARE(p.document.project().showTheme, QStringLiteral("travel"));
        p.undo.undo();
        QVERIFY(p.document.project().showTheme.isEmpty());
        // A burst ends by itself after a pause: the next keystroke is a new step.
        QTest::keyClicks(p.panel->themeEditor(), QStringLiteral("y"));
        // Both earlier steps are undone, so the new one replaces them on the stack: the count is
        // 1, not 3.
        QCOMPARE(p.undo.count(), 1);
        // This has to outlast the pause after which the panel ends a burst, so it must grow if
        // that pause does.
        QTest::qWait(1500);
        QTest::keyClicks(p.panel->themeEditor(), QStringLiteral("z"));
        QCOMPARE(p.undo.count(), 2);
    }

    // Undo pressed while still typing takes the typing back, and redo brings all of it
    // back; a model answer that landed during the burst stays throughout.
    void undoWhileTypingTheTheme()
    {
        NoModel none;
        Panel p(none.model);
        p.panel->themeEditor()->setFocus();
        QTest::keyClicks(p.panel->themeEditor(), QStringLiteral("tra"));
        PlannedTopic answer;
        answer.title = QStringLiteral("モデルの提案");
        // With nullptr in place of an undo stack the change makes no step, like an answer landing
        // between two keystrokes.
        p.document.updateProject(
            nullptr, [&](PodProject& project) { project.plannedTopics.append(answer); });
        QTest::keyClicks(p.panel->themeEditor(), QStringLiteral("vel"));
        QCOMPARE(p.document.project().showTheme, QStringLiteral("travel"));
        // One step covers tra and vel although the project changed in between. It puts back only
        // the theme; restoring a whole earlier project would also remove the topic.
        p.undo.undo();
        QVERIFY(p.document.project().showTheme.isEmpty());
        QCOMPARE(titles(p.document), QStringList { QStringLiteral("モデルの提案") });
        p.undo.redo();
        QCOMPARE(p.document.project().showTheme, QStringLiteral("travel"));
        QCOMPARE(titles(p.document), QStringList { QStringLiteral("モデルの提案") });
    }

    void deviceSuggestionsAreOneUndoStep()
    {
        LanguageModelFixture m;
        // Three topics are answered, but B is already in the plan by the time of the request. It
        // is dropped, and the status row counts the two that were added.
        m.fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("topics"),
            QJsonArray { QJsonObject { { QStringLiteral("title"), QStringLiteral("旅の失敗談") },
                             { QStringLiteral("note"), QStringLiteral("一番困ったこと") } },
                QJsonObject { { QStringLiteral("title"), QStringLiteral("B") },
                    { QStringLiteral("note"), QString() } },
                QJsonObject { { QStringLiteral("title"), QStringLiteral("ご当地グルメ") },
                    { QStringLiteral("note"), QString() } } } } }));
        Panel p(m.model);
        p.document.updateProject(
            nullptr, [](PodProject& project) { project.name = QStringLiteral("旅ラジオ"); });
        p.addTopics({ QStringLiteral("B") });
        QCOMPARE(p.panel->suggestButton()->text(), QStringLiteral("AIでトピックを追加提案"));
        p.panel->suggestButton()->click();
        QTRY_VERIFY(!p.panel->isSuggesting());
        // The theme is empty, so the project name alone makes up the prompt; the planned topic B
        // is not part of it.
        QCOMPARE(m.fake.requests().first().prompt, QStringLiteral("旅ラジオ"));
        QCOMPARE(titles(p.document), (QStringList { "B", "旅の失敗談", "ご当地グルメ" }));
        QVERIFY(p.document.project().plannedTopics[1].isSuggested);
        QCOMPARE(p.panel->statusRowText(), QStringLiteral("2 件の話題を提案しました"));
        saveShot(*p.panel, QStringLiteral("03-suggested"));
        // Key phrases for a topic: stored, shown, cleared.
        m.fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("phrases"),
            QJsonArray { QStringLiteral("一番の失敗は?"), QStringLiteral("次はどうする?") } } }));
        const QString id = p.document.project().plannedTopics[1].id;
        p.panel->requestKeyPhrases(id);
        // The id is set before requestKeyPhrases returns, so the wait on the next line cannot pass
        // before the request has begun.
        QVERIFY(p.panel->keyPhraseLoadingID());
        QTRY_VERIFY(!p.panel->keyPhraseLoadingID());
        // The topic's note follows its title in brackets.
        QCOMPARE(m.fake.requests().last().prompt,
            QStringLiteral("トークテーマ: 旅の失敗談(一番困ったこと)"));
        QCOMPARE(p.document.project().plannedTopics[1].keyPhrases.size(), 2);
        saveShot(*p.panel, QStringLiteral("04-key-phrases"));
        p.panel->clearKeyPhrases(id);
        QVERIFY(p.document.project().plannedTopics[1].keyPhrases.isEmpty());
        // Undone in reverse: first the clearing of the phrases, then their storing.
        p.undo.undo();
        p.undo.undo();
        p.undo.undo(); // the suggestions, together
        QCOMPARE(titles(p.document), QStringList { "B" });
        // An undecodable answer: its text in the status row, topics unchanged.
        m.fake.replies.append(FakeLanguageModelServer::completionText(QStringLiteral("prose")));
        p.panel->suggestIdeas();
        QTRY_VERIFY(!p.panel->isSuggesting());
        // The request itself succeeded; only the content is not the expected JSON, which is why
        // the message speaks of reading the answer.
        QCOMPARE(p.panel->statusText(),
            QStringLiteral("端末内の言語モデルの応答を読み取れませんでした。"));
        QCOMPARE(titles(p.document), QStringList { "B" });
    }

    void keyPhrasesOfADeletedTopicLeaveNoUndoStep()
    {
        LanguageModelFixture m;
        m.fake.replies.append(FakeLanguageModelServer::completion(
            { { QStringLiteral("phrases"), QJsonArray { QStringLiteral("一言") } } }));
        Panel p(m.model);
        p.addTopics({ QStringLiteral("A"), QStringLiteral("B") });
        const QString id = p.document.project().plannedTopics.first().id;
        p.panel->requestKeyPhrases(id);
        // The event loop does not run between the request and the delete, so the topic is gone
        // before the answer can be handled.
        p.panel->deleteTopic(id);
        QTRY_VERIFY(!p.panel->keyPhraseLoadingID());
        QCOMPARE(m.fake.requests().size(), 1);
        // Two adds and the delete; the late answer is dropped without a step of its own.
        QCOMPARE(p.undo.count(), 3);
        QCOMPARE(titles(p.document), QStringList { "B" });
        QVERIFY(p.document.project().plannedTopics.first().keyPhrases.isEmpty());
        QVERIFY(p.panel->statusText().isEmpty());
        // The topic comes back as it was when deleted; the phrases that arrived meanwhile were not
        // kept for it.
        p.undo.undo();
        QCOMPARE(titles(p.document), (QStringList { "A", "B" }));
        QVERIFY(p.document.project().plannedTopics.first().keyPhrases.isEmpty());
    }

    void hostingSuggestions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("message");
        // Of three entries one has an empty title and one has none. Both are dropped, and the
        // message counts only the topic added.
        QTest::newRow("one usable")
            << 200 << QByteArray(R"({"topics":[{"title":"X"},{"title":""},{"note":"n"}]})")
            << QStringList { "X" } << QStringLiteral("1 件の話題を提案しました");
        QTest::newRow("none") << 200 << QByteArray(R"({"topics":[]})") << QStringList {}
                              << QStringLiteral("新しい話題が見つかりませんでした");
        // A missing key is an answer that cannot be read, unlike the empty list above, which is a
        // valid answer without ideas.
        QTest::newRow("no topics key") << 200 << QByteArray("{}") << QStringList {}
                                       << QStringLiteral("サーバーの応答を解釈できませんでした");
        QTest::newRow("server error")
            << 500 << QByteArray(R"({"message":"boom"})") << QStringList {}
            << QStringLiteral("サーバーエラー(500): boom");
    }
    void hostingSuggestions()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, added);
        QFETCH(QString, message);
        // The client reads the service's address once per process: one service for all rows.
        FakeHostingService& service = m_service;
        // The rows share one service, so what the row before left must be cleared; otherwise the
        // count of one request at the end would not hold.
        service.reset();
        HostingAPI::saveSessionToken(service.sessionToken);
        service.server().route(
            "POST", "/api/v1/ai/plan", FakeHttpServer::Response::json(status, body));
        NoModel none;
        Panel p(none.model);
        // The token was saved before the panel was made, so no refresh is needed, but the button
        // may become enabled only after events have run.
        QTRY_VERIFY(p.panel->suggestButton()->isEnabled());
        p.panel->suggestButton()->click();
        QTRY_VERIFY(!p.panel->isSuggesting());
        QCOMPARE(titles(p.document), added);
        QCOMPARE(p.panel->statusRowText(), message);
        // Topics from the hosting service do not carry the suggested mark that those from the
        // device's model get.
        for (const PlannedTopic& t : p.document.project().plannedTopics)
            QVERIFY(!t.isSuggested);
        // Exactly one request in each row, the 500 included: a failure is reported, not tried
        // again.
        QCOMPARE(service.server().requestsTo("/api/v1/ai/plan").size(), 1);
        if (!added.isEmpty())
            saveShot(*p.panel, QStringLiteral("05-hosting-suggested"));
    }

    void aTokenGoneAtRunTime()
    {
        NoModel none;
        Panel p(none.model);
        HostingAPI::saveSessionToken(QStringLiteral("t"));
        // The token was saved after the panel was built; refresh makes it look again.
        p.panel->refresh();
        QTRY_VERIFY(p.panel->suggestButton()->isEnabled());
        HostingAPI::deleteSessionToken();
        // No refresh after the deletion, so the panel was last told of a token. suggestIdeas has
        // to check for itself, and it reports the missing sign-in without starting a request.
        p.panel->suggestIdeas();
        QCOMPARE(p.panel->statusText(),
            QStringLiteral("AI提案には「番組」タブでのサインインが必要です。"));
        QVERIFY(!p.panel->isSuggesting());
    }

    void theLiveCheckTicksTopicsOff()
    {
        LanguageModelFixture m;
        Panel p(m.model);
        p.addTopics({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
        // B is done, so it is left out of the prompt, while A and C keep their plan positions 0
        // and 2 as numbers.
        p.panel->toggleDone(p.document.project().plannedTopics[1].id);
        p.recording = true;
        p.live = true;
        // The speaker's name is put before the text in the prompt; the later line with
        // std::nullopt has no speaker.
        p.lines = { { QStringLiteral("山田"), QStringLiteral("Cの話はこれで終わり") } };
        // Clears the steps of the adds and the tick, so the count below covers the check alone.
        p.undo.clear();
        // The answer names 2 and also 1, which was not asked about and is done already. C is
        // ticked off and D added.
        m.fake.replies.append(FakeLanguageModelServer::completion(
            { { QStringLiteral("coveredIndices"), QJsonArray { 2, 1 } },
                { QStringLiteral("newTopics"), QJsonArray { QStringLiteral("D") } } }));
        p.panel->runAutoCheck();
        QVERIFY(p.panel->isAssessing());
        QCOMPARE(p.panel->statusRowText(), QStringLiteral("話した内容と照合中…"));
        QTRY_VERIFY(!p.panel->isAssessing());
        QCOMPARE(m.fake.requests().first().prompt,
            QStringLiteral(
                "未消化トピック:\n[0] A\n[2] C\n\n直近の文字起こし:\n山田: Cの話はこれで終わり"));
        QCOMPARE(titles(p.document), (QStringList { "A", "B", "C", "D" }));
        QVERIFY(p.document.project().plannedTopics[2].isDone);
        QVERIFY(p.document.project().plannedTopics[3].isSuggested);
        // The tick on C and the new topic D are taken back together.
        QCOMPARE(p.undo.count(), 1);
        // No new line: no check. A shorter transcript (a new recording) counts again.
        p.panel->runAutoCheck();
        QCOMPARE(m.fake.requests().size(), 1);
        p.lines.clear();
        // This check on the empty transcript lets the panel see that it got shorter. Going
        // straight from one line to another single line would leave the length unchanged.
        p.panel->runAutoCheck();
        p.lines = { { std::nullopt, QStringLiteral("次") } };
        p.panel->runAutoCheck();
        QTRY_VERIFY(!p.panel->isAssessing());
        QCOMPARE(m.fake.requests().size(), 2);
        p.live = false;
        p.panel->refresh();
        QCOMPARE(p.panel->statusRowText(),
            QStringLiteral("自動チェックにはライブ文字起こしと端末内の言語モデルが必要です"));
    }

    void theOutlineJumpsAndDeletes()
    {
        NoModel none;
        Panel p(none.model, false);
        QVERIFY(!p.panel->isRecordingFace());
        // The project is still empty, so there is nothing to write a note about; the button
        // becomes enabled once blocks are there.
        QVERIFY(!p.panel->noteButton()->isEnabled());
        saveShot(*p.panel, QStringLiteral("06-outline-empty"));
        TranscriptBlockList blocks;
        // Four blocks of ten seconds each: 0 to 10, 10 to 20, 20 to 30 and 30 to 40.
        for (int i = 0; i < 4; ++i) {
            TranscriptBlock b;
            b.start = i * 10;
            b.end = i * 10 + 10;
            b.text = QStringLiteral("発言%1").arg(i);
            blocks.append(b);
        }
        p.document.updateProject(nullptr, [&blocks](PodProject& project) {
            project.blocks = blocks;
            BlockGroup g;
            g.title = QStringLiteral("オープニング");
            g.blockIDs = { blocks[0].id, blocks[1].id };
            project.groups = { g };
            // The cuts fall on the starts of blocks 2 and 3, outside the group of blocks 0 and 1.
            // The manual marker at 15 falls inside block 1.
            Marker cut;
            cut.kind = MarkerKind::Cut;
            cut.time = 20;
            cut.label = QStringLiteral("ここカットで");
            Marker cut2 = cut;
            cut2.time = 30;
            Marker manual;
            manual.time = 15;
            manual.label = QStringLiteral("ここ大事");
            project.markers = { cut, cut2, manual };
        });
        QVERIFY(p.panel->noteButton()->isEnabled());
        saveShot(*p.panel, QStringLiteral("07-outline"));
        // Looks the button up afresh on each call, because the outline may have replaced its rows
        // since the last one. It gives nullptr when no text starts that way.
        auto button = [&p](const QString& start) -> QPushButton* {
            for (QPushButton* b : p.panel->outline()->findChildren<QPushButton*>()) {
                if (b->text().startsWith(start))
                    return b;
            }
            return nullptr;
        };
        QVERIFY(button(QStringLiteral("00:00:00  オープニング")));
        button(QStringLiteral("00:00:00  オープニング"))->click();
        QCOMPARE(p.jumped, QStringList { blocks[0].id });
        // Every button with this tip is clicked, and still only one deletion may result: the two
        // cuts lead to one range with blocks 2 and 3.
        for (QPushButton* b : p.panel->outline()->findChildren<QPushButton*>()) {
            if (b->toolTip() == QStringLiteral("この範囲をまとめて削除"))
                b->click();
        }
        QCOMPARE(p.deleted, (QList<QList<QString>> { { blocks[2].id, blocks[3].id } }));
        // No block starts at 15 seconds; the jump goes to block 1, which runs from 10 to 20.
        button(QStringLiteral("00:00:15"))->click();
        QCOMPARE(p.jumped.last(), blocks[1].id);
        p.panel->toggleSection(QStringLiteral("cuts"));
        QVERIFY(p.panel->collapsedSections().contains(QStringLiteral("cuts")));
        // The section is marked collapsed at once, but its old rows may last until events have
        // run, hence the wait.
        QTRY_VERIFY(!button(QStringLiteral("00:00:20")));
        // Recording shows the planner again.
        p.recordingMode = true;
        // Changing the field alone tells the panel nothing; it asks the hook again in refresh.
        p.panel->refresh();
        QVERIFY(p.panel->isRecordingFace());
    }

    void theNoteIsSavedWhereTheUserSays()
    {
        NoModel none;
        Panel p(none.model);
        QTemporaryDir out;
        p.document.updateProject(
            nullptr, [](PodProject& project) { project.name = QStringLiteral("Ep/1"); });
        p.addTopics({ QStringLiteral("A") });
        p.destination = out.filePath(QStringLiteral("note.md"));
        p.panel->noteButton()->click();
        // The slash would make Ep a folder in the path, so it becomes a hyphen in the offered
        // name.
        QCOMPARE(p.suggestedName, QStringLiteral("Ep-1 エピソードノート.md"));
        QFile file(p.destination);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), episodeNoteMarkdown(p.document.project()));
        QCOMPARE(p.panel->statusRowText(), QStringLiteral("エピソードノートを書き出しました"));

        // The temporary folder cannot be made: nothing is asked.
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        QTemporaryDir blocked;
        QFile plain(blocked.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The cache folder now points at a plain file, so no folder can be created beneath it.
        qputenv("XDG_CACHE_HOME", plain.fileName().toUtf8());
        // Still holds the name from the first export; once cleared, it shows whether the panel
        // asks again.
        p.suggestedName.clear();
        p.panel->exportEpisodeNote();
        // Restored before the checks, because a failing QVERIFY leaves the function and the later
        // tests would run with the blocked folder.
        qputenv("XDG_CACHE_HOME", cache);
        QVERIFY(p.suggestedName.isEmpty());
        QVERIFY2(p.panel->statusText().startsWith(QStringLiteral("書き出しに失敗: ")),
            qPrintable(p.panel->statusText()));
    }

    void anExistingNoteIsReplacedWhole()
    {
        NoModel none;
        Panel p(none.model);
        QTemporaryDir out;
        p.addTopics({ QStringLiteral("A") });
        p.destination = out.filePath(QStringLiteral("note.md"));
        QFile old(p.destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Much longer than the note, so writing over it without cutting the file off would leave a
        // tail of x behind.
        old.write(QByteArray(100000, 'x'));
        old.close();
        p.panel->exportEpisodeNote();
        QCOMPARE(p.panel->statusRowText(), QStringLiteral("エピソードノートを書き出しました"));
        QFile file(p.destination);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), episodeNoteMarkdown(p.document.project()));
        // Nothing is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("note.md") });

        // A destination that cannot be replaced (a folder) stays as it was.
        const QString folder = out.filePath(QStringLiteral("folder.md"));
        QVERIFY(QDir().mkdir(folder));
        // A file inside keeps the folder from being empty, so its survival shows that the export
        // did not clear the folder out of the way.
        QFile inside(folder + QStringLiteral("/kept.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();
        p.destination = folder;
        p.panel->exportEpisodeNote();
        QVERIFY2(p.panel->statusText().startsWith(QStringLiteral("書き出しに失敗: ")),
            qPrintable(p.panel->statusText()));
        QVERIFY(QFile::exists(folder + QStringLiteral("/kept.txt")));
    }

    void aNoteSavedOverItsTemporaryFileStays()
    {
        NoModel none;
        Panel p(none.model);
        // The name decides the file name under which the note is first written, so it has to match
        // the path chosen below.
        p.document.updateProject(
            nullptr, [](PodProject& project) { project.name = QStringLiteral("旅"); });
        p.addTopics({ QStringLiteral("A") });
        // The user picks the very file the note was written to.
        p.destination
            = QDir(AppPaths::temporaryFolder()).filePath(QStringLiteral("旅 エピソードノート.md"));
        // Source and destination are the same file. Removing the destination first, or the
        // temporary file afterwards, would lose the note.
        p.panel->exportEpisodeNote();
        QCOMPARE(p.panel->statusRowText(), QStringLiteral("エピソードノートを書き出しました"));
        QFile file(p.destination);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), episodeNoteMarkdown(p.document.project()));
        file.close();
        // The application's temporary folder is not removed with the test, so the file has to be.
        QFile::remove(p.destination);
    }

    // Titles, notes and phrases come from the model or the user: markup shows as typed.
    void markupFromTheModelIsShownAsText()
    {
        NoModel none;
        Panel p(none.model);
        PlannedTopic topic;
        topic.title = QStringLiteral("<b>太字</b>の話題");
        topic.note = QStringLiteral("<a href=\"https://example.invalid\">リンク</a>");
        topic.keyPhrases = { QStringLiteral("<img src=x>画像"), QStringLiteral("A & B") };
        p.document.updateProject(
            nullptr, [&](PodProject& project) { project.plannedTopics = { topic }; });
        // Rows made on a change appear through posted events; without this flush there might be no
        // labels to find yet.
        QCoreApplication::sendPostedEvents();
        QStringList shown;
        for (const QLabel* label : p.panel->findChildren<QLabel*>()) {
            if (!label->text().contains(QLatin1Char('<')))
                continue;
            // A QLabel left on its automatic format would take such text for rich text and render
            // the tags.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            shown.append(label->text());
        }
        // The loop above would also pass if no label had matched, so the title, note and phrase
        // must each have been seen.
        QVERIFY(shown.contains(topic.title));
        QVERIFY(shown.contains(topic.note));
        QVERIFY(shown.contains(topic.keyPhrases.first()));
        saveShot(*p.panel, QStringLiteral("planner-markup-as-text"));
    }

    // Rows are built again only when what they show changed, and never while hidden.
    void rowsAreRebuiltOnlyWhenShownAndChanged()
    {
        NoModel none;
        Panel p(none.model);
        p.addTopics({ QStringLiteral("A") });
        const auto rowTitle = [&p](const QString& text) -> QLabel* {
            for (QLabel* label : p.panel->findChildren<QLabel*>()) {
                if (label->text() == text)
                    return label;
            }
            return nullptr;
        };
        // QPointer turns null when the label is deleted, so it tells a row that was kept from one
        // built again with the same text.
        QPointer<QLabel> title = rowTitle(QStringLiteral("A"));
        QVERIFY(title);
        // A change elsewhere in the project keeps the row.
        p.document.updateProject(nullptr, [](PodProject& project) {
            Marker m;
            m.time = 1;
            project.markers.append(m);
        });
        // Carries out pending deletions first; a replaced label would otherwise still be alive and
        // the check would prove nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(title);
        // Hidden: nothing is built until the panel shows again.
        p.panel->hide();
        p.document.updateProject(nullptr,
            [](PodProject& project) { project.plannedTopics.first().title = QStringLiteral("B"); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The project already says B, but the hidden panel keeps its old row for A.
        QVERIFY(title);
        QVERIFY(!rowTitle(QStringLiteral("B")));
        p.panel->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rowTitle(QStringLiteral("B")));
    }

private:
    // One service for the whole run, configured in initTestCase and reset by each hosting row
    // before use.
    FakeHostingService m_service;
};

QUILTRA_TEST_MAIN(TopicPlannerPanelTest)
#include "tst_TopicPlannerPanel.moc"
