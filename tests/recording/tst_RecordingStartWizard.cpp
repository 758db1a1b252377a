/*
 * Runs the recording start wizard against a fake hosting service and checks that topics, theme and
 * video choice reach the project directly. A test prepares routes and services, then builds a
 * Page, whose constructor creates and shows the wizard at once. From there the tests use the
 * wizard's widgets and read the result from the window's document. Topic suggestions finish later,
 * so those tests wait until generation ends or its status appears. The environment offers four
 * microphone channels and no camera, which is why choosing video falls back to audio.
 */
#include "RecordingScreenFixture.h"

#include "hosting/HostingAPI.h"
#include "recording/RecordingObjects.h"
#include "recording/RecordingServices.h"
#include "recording/RecordingSetupSheet.h"
#include "recording/RecordingStartWizard.h"
#include "support/FakeHostingService.h"
#include "support/TestMain.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/SegmentedControl.h"
#include "ui/ToggleSwitch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace recordingscreentest;

namespace
{

PlannedTopic topic(const QString& title)
{
    PlannedTopic t;
    t.title = title;
    return t;
}

// Builds an answer with exactly count topics, numbered from one: 案1 with メモ1, 案2 with メモ2 and so
// on. The number is independent of what the request asks for.
FakeHttpServer::Response planAnswer(int count)
{
    QJsonArray topics;
    for (int i = 1; i <= count; ++i)
        topics.append(QJsonObject { { QStringLiteral("title"), QStringLiteral("案%1").arg(i) },
            { QStringLiteral("note"), QStringLiteral("メモ%1").arg(i) } });
    return FakeHttpServer::Response::json(
        200, QJsonDocument(QJsonObject { { QStringLiteral("topics"), topics } }).toJson());
}

} // namespace

class TestRecordingStartWizard : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_raw;
    // One fake serves the whole run. A route belongs inside the test that needs it, after init()
    // has reset the fake.
    FakeHostingService m_hosting;

    // Starts from the standard services and replaces only the session token. The lambda holds its
    // own copy, so the result stays usable apart from this object.
    RecordingServices signedIn() const
    {
        RecordingServices s = RecordingServices::standard();
        const QString token = m_hosting.sessionToken;
        s.sessionToken = [token] { return std::optional<QString>(token); };
        return s;
    }

    // The wizard is the last member and is destroyed first, while the window, services and counter
    // it refers to still exist. Its callback captures this, so a Page must stay where it was
    // built.
    struct Page {
        Window window;
        RecordingServices services;
        // Counts how often the wizard calls its callback: once after topics were added, not at all
        // after a failed request.
        int expanded = 0;
        std::unique_ptr<RecordingStartWizard> wizard;
        // The wizard exists when this constructor returns, so the services must be complete before
        // they are passed in. The project can still be changed afterwards.
        explicit Page(RecordingServices s)
            : services(std::move(s))
        {
            // The camera list is refreshed before the wizard is built, so the wizard starts with
            // the outcome of the search already known.
            window.camera->refreshCameras();
            wizard = std::make_unique<RecordingStartWizard>(
                RecordingObjects { *window.document, *window.recorder, *window.camera, *window.live,
                    *window.remote, *window.defaults, services },
                [this] { ++expanded; });
            wizard->resize(520, 720);
            // Child widgets report isVisible() only when the window around them is shown.
            wizard->show();
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        const QString mic4 = m_raw.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 5.0));
        fixtures::useTestAudioDevices(mic4);
        qputenv("QUILTRA_TEST_CAMERAS", ";"); // no camera at all
        Defaults standard;
        m_hosting.configure(standard);
    }

    // onDeviceRouteSkipsTheService() expects no plan request although earlier tests have sent
    // some, so the request log has to be emptied between tests.
    void init() { m_hosting.reset(); }

    void cloudTopicsAreAppended()
    {
        // The answer holds seven topics while the request asks for six. All seven are kept, so the
        // requested count is not a limit on the answer.
        m_hosting.server().route("POST", "/api/v1/ai/plan", planAnswer(7));
        Page page(signedIn());
        // These topics enter the project after the wizard was built. They still appear in the
        // request, which shows that the project is read when the switch is clicked.
        page.window.document->updateProject(nullptr, [](PodProject& p) {
            p.plannedTopics = { topic(QStringLiteral("t1")), topic(QStringLiteral("t2")),
                topic(QStringLiteral("t3")) };
        });
        RecordingStartWizard& wizard = *page.wizard;
        QVERIFY(wizard.showsAISwitch());
        QVERIFY(wizard.aiSwitch()->isVisible());
        wizard.aiSwitch()->click();
        // Generation is already marked as running when click() returns, so the busy text can be
        // checked without waiting. The end is given up to 20 seconds because the answer passes
        // through an HTTP server.
        QVERIFY(wizard.isGeneratingTopics());
        QCOMPARE(wizard.aiStatusLabel()->text(), QStringLiteral("話のタネを用意中…"));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isGeneratingTopics(), 20000);

        const QList<FakeHttpServer::Request> sent
            = m_hosting.server().requestsTo("/api/v1/ai/plan");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer session-token-1"));
        const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
        // The whole body is compared, so an extra or missing field fails too. Existing topics go
        // out as bare titles in project order; the order of keys in the object does not matter.
        QCOMPARE(body,
            (QJsonObject { { QStringLiteral("concept"), QString() },
                { QStringLiteral("existing"),
                    QJsonArray {
                        QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3") } },
                { QStringLiteral("count"), 6 } }));

        // Three topics plus seven make ten, and the first new one sits at index 3, behind the
        // existing ones. A reference is enough here because nothing below changes the list.
        const QList<PlannedTopic>& topics = page.window.document->project().plannedTopics;
        QCOMPARE(topics.size(), 10);
        QCOMPARE(topics.at(3).title, QStringLiteral("案1"));
        QCOMPARE(topics.at(3).note, QStringLiteral("メモ1"));
        QCOMPARE(topics.last().title, QStringLiteral("案7"));
        // Topics from the service are not flagged as suggested, whereas those made on the device
        // keep the flag they arrive with.
        for (qsizetype i = 3; i < topics.size(); ++i)
            QVERIFY(!topics.at(i).isSuggested);
        QCOMPARE(wizard.topicStatus(), QStringLiteral("7 件用意しました"));
        QCOMPARE(wizard.aiStatusLabel()->text(), QStringLiteral("7 件用意しました"));
        QVERIFY(wizard.aiSuggestTopics());
        // The callback runs once for the whole batch, not once per topic.
        QCOMPARE(page.expanded, 1);
        // Straight into the project: no undo step.
        QCOMPARE(page.window.undo.count(), 0);
    }

    void failedRequestTurnsTheSwitchOff()
    {
        // A server error must undo the choice: both the wizard's setting and the visible switch go
        // back to off, and the project and the callback count stay untouched.
        m_hosting.server().route("POST", "/api/v1/ai/plan",
            FakeHttpServer::Response::json(500, R"({"message":"down"})"));
        Page page(signedIn());
        page.wizard->aiSwitch()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.wizard->isGeneratingTopics(), 20000);
        QCOMPARE(page.wizard->topicStatus(), QStringLiteral("用意できませんでした"));
        QVERIFY(!page.wizard->aiSuggestTopics());
        QVERIFY(!page.wizard->aiSwitch()->isChecked());
        QVERIFY(page.window.document->project().plannedTopics.isEmpty());
        QCOMPARE(page.expanded, 0);
    }

    void answerWithoutTopicsKeepsTheSwitchOn()
    {
        // One entry has an empty title and the other has none, so neither becomes a topic. The
        // request itself succeeded, which is why the switch stays on with its own message instead
        // of the failure text.
        m_hosting.server().route("POST", "/api/v1/ai/plan",
            FakeHttpServer::Response::json(200, R"({"topics":[{"title":""},{"note":"x"}]})"));
        Page page(signedIn());
        page.wizard->aiSwitch()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.wizard->isGeneratingTopics(), 20000);
        QCOMPARE(page.wizard->topicStatus(), QStringLiteral("話題が見つかりませんでした"));
        QVERIFY(page.wizard->aiSuggestTopics());
    }

    void onDeviceRouteSkipsTheService()
    {
        RecordingServices s = signedIn();
        // The account is signed in as well, so both routes are open. An available device model
        // takes precedence over the service.
        s.deviceModelAvailable = [] { return true; };
        s.suggestTopicsOnDevice = [](const QString&, const QStringList&, int count) {
            QList<PlannedTopic> out;
            for (int i = 0; i < count; ++i) {
                PlannedTopic t = topic(QStringLiteral("端末%1").arg(i));
                t.isSuggested = true;
                out.append(t);
            }
            // The future is already finished, but its result may still be delivered through the
            // event loop, so the check below waits for the status.
            return QtFuture::makeReadyFuture(out);
        };
        Page page(s);
        page.wizard->aiSwitch()->click();
        QTRY_COMPARE(page.wizard->topicStatus(), QStringLiteral("6 件用意しました"));
        QVERIFY(m_hosting.server().requestsTo("/api/v1/ai/plan").isEmpty());
        // The flag set by the device route has passed into the project unchanged.
        QVERIFY(page.window.document->project().plannedTopics.first().isSuggested);
    }

    void signedOutShowsNoSwitch()
    {
        RecordingServices s = RecordingServices::standard();
        s.sessionToken = [] { return std::optional<QString>(); };
        Page page(s);
        QVERIFY(!page.wizard->showsAISwitch());
        // The switch exists even without an account and is only hidden, so aiSwitch() can still be
        // dereferenced.
        QVERIFY(!page.wizard->aiSwitch()->isVisible());
    }

    void topicsAndThemeGoStraightIn()
    {
        Page page(RecordingServices::standard());
        RecordingStartWizard& wizard = *page.wizard;
        QVERIFY(wizard.themePlaceholder()->isVisible());
        // The theme is taken as typed, a single blank included, and that blank is enough to hide
        // the placeholder. Topic titles, in contrast, are trimmed.
        wizard.themeEditor()->setPlainText(QStringLiteral(" "));
        QCOMPARE(page.window.document->project().showTheme, QStringLiteral(" "));
        QVERIFY(!wizard.themePlaceholder()->isVisible());

        QTest::keyClicks(wizard.topicField(), QStringLiteral("  \t"));
        QVERIFY(!wizard.addTopicButton()->isEnabled());
        // Return reaches the field even while the button is disabled, so adding by key has to turn
        // down blank text as well.
        QTest::keyClick(wizard.topicField(), Qt::Key_Return);
        QVERIFY(page.window.document->project().plannedTopics.isEmpty());

        // The field may still hold the rejected blanks, so it is emptied before the next text goes
        // in.
        wizard.topicField()->clear();
        // The same title is added twice on purpose. Duplicates are allowed, the outer blanks are
        // removed and the field is cleared after each one.
        for (int i = 0; i < 2; ++i) {
            wizard.topicField()->setText(QStringLiteral(" 新機能の紹介 "));
            QVERIFY(wizard.addTopicButton()->isEnabled());
            wizard.addTopicButton()->click();
            QCOMPARE(wizard.topicField()->text(), QString());
        }
        // This is a copy, because removeTopic() below changes the project's own list while the old
        // ids are still needed.
        const QList<PlannedTopic> topics = page.window.document->project().plannedTopics;
        QCOMPARE(topics.size(), 2);
        QCOMPARE(topics.first().title, QStringLiteral("新機能の紹介"));
        QVERIFY(topics.first().id != topics.last().id);
        // With equal titles, only the id tells the two topics apart. After the removal the
        // remaining one must carry the second id.
        wizard.removeTopic(topics.first().id);
        QCOMPARE(page.window.document->project().plannedTopics.size(), 1);
        QCOMPARE(page.window.document->project().plannedTopics.first().id, topics.last().id);
        QCOMPARE(page.window.undo.count(), 0);
    }

    // Return in the topic field adds the topic; the wizard stays open for the next one.
    void returnInTheTopicFieldOnlyAdds_data()
    {
        // Key and modifiers travel as plain ints, a type that test data columns handle without
        // registration, and are cast back when the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // The keypad's Enter is a different key code from Return and comes with its own modifier.
        // A dialog presses its default button for either one, so both are tried.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void returnInTheTopicFieldOnlyAdds()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Page page(RecordingServices::standard());
        RecordingStartWizard& wizard = *page.wizard;
        // A new wizard starts its guided tour. It is ended first so that the keys are tested on
        // the plain page.
        wizard.tour().end(false);
        wizard.topicField()->setFocus();
        wizard.topicField()->setText(QStringLiteral("ゲスト紹介"));
        QTest::keyClick(wizard.topicField(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(wizard.isVisible());
        // A dialog's result is 0 until it is accepted, so together with the visibility check this
        // shows that Return did not finish the wizard.
        QCOMPARE(wizard.result(), 0);
        QCOMPARE(page.window.document->project().plannedTopics.size(), 1);
        QCOMPARE(page.window.document->project().plannedTopics.first().title,
            QStringLiteral("ゲスト紹介"));
        QCOMPARE(wizard.topicField()->text(), QString());
        // A second Return in the empty field adds nothing and still keeps the page.
        QTest::keyClick(wizard.topicField(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(wizard.isVisible());
        QCOMPARE(page.window.document->project().plannedTopics.size(), 1);
    }

    // A topic made of blanks cannot be added: the button stays off for every kind of
    // space a keyboard types, the Japanese full-width one included.
    void blankTopicCannotBeAdded_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("addable");
        // The first four rows are made only of characters that Unicode counts as space, up to
        // U+3000 and U+00A0, so nothing is left of them. The last row keeps 新機能 once the
        // full-width spaces around it are gone.
        QTest::newRow("spaces") << QStringLiteral("   ") << false;
        QTest::newRow("tab") << QStringLiteral("\t") << false;
        QTest::newRow("full-width spaces") << QStringLiteral("\u3000\u3000") << false;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << false;
        QTest::newRow("text in full-width spaces") << QStringLiteral("\u3000新機能\u3000") << true;
    }
    void blankTopicCannotBeAdded()
    {
        QFETCH(QString, typed);
        QFETCH(bool, addable);
        Page page(RecordingServices::standard());
        RecordingStartWizard& wizard = *page.wizard;
        wizard.topicField()->setText(typed);
        QCOMPARE(wizard.addTopicButton()->isEnabled(), addable);
        // addTopic() is called directly, past the disabled button, so the rule must hold inside
        // the method too. Blank input leaves 0 topics, the last row gives 1.
        wizard.addTopic();
        QCOMPARE(page.window.document->project().plannedTopics.size(), addable ? 1 : 0);
        if (addable)
            QCOMPARE(page.window.document->project().plannedTopics.first().title,
                QStringLiteral("新機能"));
    }

    // Japanese is typed through an input method: the reading being composed shows in
    // the editor before it enters the theme, and the placeholder must not lie over it.
    void placeholderGivesWayToComposedText()
    {
        Page page(RecordingServices::standard());
        RecordingStartWizard& wizard = *page.wizard;
        QPlainTextEdit* editor = wizard.themeEditor();
        editor->setFocus();
        QVERIFY(wizard.themePlaceholder()->isVisible());

        // The first argument is the text being composed. Without a commit string it is drawn in
        // the editor but is not part of its document, so the theme stays empty while the
        // placeholder must already give way.
        QInputMethodEvent composing(QStringLiteral("きょうは"), {});
        QApplication::sendEvent(editor, &composing);
        QCOMPARE(page.window.document->project().showTheme, QString());
        QVERIFY(!wizard.themePlaceholder()->isVisible());

        // Cancelled: nothing was typed, the placeholder is back.
        QInputMethodEvent cancelled;
        // An event with neither composed nor committed text ends the composition and leaves the
        // editor empty.
        QApplication::sendEvent(editor, &cancelled);
        QVERIFY(wizard.themePlaceholder()->isVisible());

        QApplication::sendEvent(editor, &composing);
        QInputMethodEvent committed;
        // Committing replaces the reading きょうは with 今日は, and only the committed text reaches the
        // theme.
        committed.setCommitString(QStringLiteral("今日は"));
        QApplication::sendEvent(editor, &committed);
        QCOMPARE(page.window.document->project().showTheme, QStringLiteral("今日は"));
        QVERIFY(!wizard.themePlaceholder()->isVisible());
        // Emptying the editor clears the theme in the project as well and brings the placeholder
        // back.
        editor->clear();
        QCOMPARE(page.window.document->project().showTheme, QString());
        QVERIFY(wizard.themePlaceholder()->isVisible());
    }

    void videoWithoutCameraStaysAudioOnly()
    {
        Page page(RecordingServices::standard());
        page.wizard->videoPicker()->segment(1)->click();
        // With no camera to select, the picker returns to segment 0 instead of staying on a choice
        // that cannot be recorded.
        QCOMPARE(page.wizard->videoPicker()->currentIndex(), 0);
        QCOMPARE(page.wizard->videoStatus()->text(),
            QStringLiteral("音声だけで収録します。あとからビデオ収録に切り替えることもできます。"));
        // The four channels are those of the raw file that initTestCase() set as the test input.
        QCOMPARE(page.wizard->inputLine()->text(), QStringLiteral("4ch で認識中"));
    }

    void setupWithoutCameraHidesTheCameraSection()
    {
        Page page(RecordingServices::standard());
        page.wizard->detailButton()->click();
        // The setup sheet may open after the click has returned, so the test waits until the
        // pointer is no longer null before casting it.
        QTRY_VERIFY(page.wizard->setupSheet());
        auto& sheet = *static_cast<RecordingSetupSheet*>(page.wizard->setupSheet());
        QVERIFY(!sheet.cameraSection()->isVisible());
        // The sheet turns down video in the same way as the wizard: the mode goes back to 0 and
        // the camera section stays hidden.
        sheet.modePicker()->segment(1)->click();
        QCOMPARE(sheet.modePicker()->currentIndex(), 0);
        QVERIFY(!sheet.recordsVideo());
        QVERIFY(!sheet.cameraSection()->isVisible());
    }

    void ownTourRunsUnlessGuidesAreOff()
    {
        {
            // The inner block destroys the first page before the next one is built. Ending the
            // tour with true records in the defaults that the orientation is no longer needed.
            Page page(RecordingServices::standard());
            QVERIFY(page.wizard->tour().isActive());
            QCOMPARE(page.wizard->tour().steps().size(), 4);
            QCOMPARE(page.wizard->tour().steps().last().id, QStringLiteral("wizardStart"));
            page.wizard->tour().end(true);
            QVERIFY(!guide::needsRecordingOrientation(*page.window.defaults));
        }
        Page again(RecordingServices::standard());
        // The page's own wizard was built before this line and so cannot show its effect. A second
        // wizard over the same window is created afterwards to start with the guides off.
        guide::suppressOrientation(*again.window.defaults);
        RecordingStartWizard second(
            RecordingObjects { *again.window.document, *again.window.recorder, *again.window.camera,
                *again.window.live, *again.window.remote, *again.window.defaults, again.services },
            [] {});
        // The second wizard is declared after the page and is destroyed before it, so the objects
        // it borrows outlive it.
        second.show();
        QVERIFY(!second.tour().isActive());
    }
};

// The class is defined in a .cpp file, so its moc output is included right after this to supply
// the meta-object through which the test slots are found.
QUILTRA_TEST_MAIN(TestRecordingStartWizard)
#include "tst_RecordingStartWizard.moc"
