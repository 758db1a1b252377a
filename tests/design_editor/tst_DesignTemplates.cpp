/*
 * Drives the template actions of the design editor on a real VideoDesignView, with a fake hosting
 * server behind it, and checks what ends up in the view, in the templates folder and on the wire.
 * Local actions such as import and apply finish before they return and leave failures in
 * importError(). Publish and fetch only start work: they mark the view busy, go on in the event
 * loop and report through cloudStatus(), so a test must wait before it looks at results. init()
 * rebuilds the shared fixture before each test and data row, and several tests replace the GET
 * route to control what a read returns.
 */
#include "design_editor/DesignTemplateActions.h"
#include "design_editor/VideoDesignView.h"

#include "audio/PlaybackEngine.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingStore.h"
#include "library/ShowTemplateStore.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/FifoWatch.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

#include <sys/stat.h>

namespace
{

const QString kSlug = QStringLiteral("show-a");

// The id stays as ShowTemplate sets it, and tests such as deleteRemovesAtOnce() depend on two
// results being separate records. The fixed UTC time keeps the clock out of the data.
ShowTemplate makeTemplate(const QString& name, VideoExportOptions::Aspect aspect = {})
{
    ShowTemplate t;
    t.name = name;
    t.videoExport.aspect = aspect;
    t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    return t;
}

// Sorted, so a comparison does not depend on the order in which the view or the folder lists its
// templates.
QStringList names(const QList<ShowTemplate>& list)
{
    QStringList out;
    for (const ShowTemplate& t : list)
        out << t.name;
    out.sort();
    return out;
}

// Hidden files go too, so that nothing left by one test is loaded or counted by the next.
// Subfolders are left alone.
void clearTemplateFolder()
{
    QDir folder(showTemplatesDirectory());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}

} // namespace

class TestDesignTemplates final : public QObject
{
    Q_OBJECT

    FakeHostingService m_service;
    Defaults m_defaults;
    QuiltraDocument m_document;
    PlaybackEngine m_player;
    QUndoStack m_undo;
    // Declared last and so destroyed first, while the document, player and undo stack it was built
    // on still exist. Two tests reset it midway; view() dereferences it and must not be called
    // while it is null.
    std::unique_ptr<VideoDesignView> m_view;

    FakeHttpServer& server() { return m_service.server(); }
    VideoDesignView& view() { return *m_view; }
    QString templatesPath() const { return QStringLiteral("/api/v1/shows/%1/templates").arg(kSlug); }

    // Reads and writes share one path, so the method is what tells a publish from the GETs around
    // it. The list stays empty when a publish gives up before writing.
    QList<FakeHttpServer::Request> puts()
    {
        QList<FakeHttpServer::Request> out;
        for (const auto& r : server().requestsTo(templatesPath().toUtf8())) {
            if (r.method == "PUT")
                out.append(r);
        }
        return out;
    }
    // Runs the event loop until the cloud action ends, and returns false if that takes more than
    // 20 seconds. The condition goes through view(), so the view has to stay alive during the
    // wait.
    bool waitIdle() { return QTest::qWaitFor([this] { return !view().cloudBusy(); }, 20000); }

private Q_SLOTS:
    // Runs once, ahead of the first init(), because every HostingStore made later is built from
    // these same defaults.
    void initTestCase()
    {
        m_service.configure(m_defaults);
    }

    // Runs before every test and every data row. The server, folder, session token and project are
    // put in place before the view is created, so the view starts from a known state.
    void init()
    {
        m_service.reset();
        m_service.showDetail.insert(kSlug,
            QJsonObject { { QStringLiteral("slug"), kSlug }, { QStringLiteral("title"), QStringLiteral("番組A") } });
        clearTemplateFolder();
        HostingAPI::saveSessionToken(m_service.sessionToken);
        PodProject p;
        p.name = QStringLiteral("ニュース回");
        m_document.replaceProject(p, nullptr);
        // Tests compare the undo count with 0, so steps from an earlier test must not remain.
        m_undo.clear();
        m_view = std::make_unique<VideoDesignView>(
            m_document, m_player, QString(), &m_undo, new HostingStore(m_defaults));
        // The store loads asynchronously. The show is selected only after that has finished, so a
        // late load cannot interfere with the test body.
        QVERIFY(QTest::qWaitFor([this] { return m_view->hosting()->loaded().isFinished(); }));
        m_view->setSelectedShowSlug(kSlug);
    }

    // The aspect travels as an int and is cast back in summary(). The expected texts fix the order
    // of the parts: aspect, background, frame, captions, chapter titles, with nothing added for a
    // part that is off.
    void summary_data()
    {
        QTest::addColumn<int>("aspect");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<bool>("captions");
        QTest::addColumn<bool>("chapters");
        QTest::addColumn<QString>("text");
        QTest::newRow("portrait, frame, captions") << int(VideoExportOptions::Aspect::Portrait)
                                                   << false << true << true << false
                                                   << QStringLiteral("9:16 · フレーム · テロップ");
        QTest::newRow("landscape, captions, chapter titles")
            << int(VideoExportOptions::Aspect::Landscape) << false << false << true << true
            << QStringLiteral("16:9 · テロップ · 章名");
        QTest::newRow("landscape, nothing") << int(VideoExportOptions::Aspect::Landscape) << false
                                            << false << false << false << QStringLiteral("16:9");
        QTest::newRow("square, every piece") << int(VideoExportOptions::Aspect::Square) << true
                                             << true << true << true
                                             << QStringLiteral("1:1 · 背景 · フレーム · テロップ · 章名");
    }

    void summary()
    {
        QFETCH(int, aspect);
        QFETCH(bool, background);
        QFETCH(bool, frame);
        QFETCH(bool, captions);
        QFETCH(bool, chapters);
        QFETCH(QString, text);
        ShowTemplate t = makeTemplate(QStringLiteral("t"), VideoExportOptions::Aspect(aspect));
        // Any name counts, the empty one too; the bytes are not looked at.
        if (background)
            t.videoDesign.backgroundImageName = QString();
        if (frame)
            t.videoDesign.frameImageName = QStringLiteral("frame.png");
        t.videoDesign.telop.enabled = captions;
        t.videoDesign.topicTitle.enabled = chapters;
        QCOMPARE(designtemplates::templateSummary(t), text);
    }

    // Only the untouched "New Project" name and an empty one are replaced by the default. A name
    // with spaces around it is offered unchanged, since trimming is not the prompt's job.
    void defaultName_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("offered");
        QTest::newRow("new project") << "New Project" << QStringLiteral("番組テンプレート");
        QTest::newRow("empty") << "" << QStringLiteral("番組テンプレート");
        QTest::newRow("spaces kept") << " 回 " << " 回 ";
    }

    void defaultName()
    {
        QFETCH(QString, project);
        QFETCH(QString, offered);
        PodProject p;
        p.name = project;
        // The offered name is taken from the project when the prompt opens, so the project has to
        // be replaced first.
        m_document.replaceProject(p, nullptr);
        designtemplates::promptSaveTemplate(view());
        QCOMPARE(view().newTemplateName(), offered);
        QVERIFY(view().isSavePromptPresented());
    }

    // Saving treats a name made only of whitespace as blank: " \n " becomes the default name. The
    // result is checked both in the view's list and in a fresh read of the folder, as the two
    // could drift apart.
    void blankNameIsSavedAsTheDefault()
    {
        view().setNewTemplateName(QStringLiteral(" \n "));
        designtemplates::saveCurrentAsTemplate(view());
        QCOMPARE(names(view().templates()), QStringList { QStringLiteral("番組テンプレート") });
        QCOMPARE(names(loadShowTemplates()), QStringList { QStringLiteral("番組テンプレート") });
        // Saving a template does not change the document, so it must not add an undo step.
        QCOMPARE(m_undo.count(), 0);
    }

    // Each import gives the template a new id instead of keeping the one in the file. With the
    // file's id, the second import would collide with the first and the list would hold one entry,
    // not two.
    void importingOneFileTwiceKeepsBoth()
    {
        QTemporaryDir dir;
        const ShowTemplate source = makeTemplate(QStringLiteral("持ち込み"));
        const QString path = dir.filePath(QStringLiteral("look.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(source.toJson()).toJson());
        // Closed before the import so that the buffered bytes are on disk when the action opens
        // the path.
        file.close();

        designtemplates::handleTemplateImport(view(), { { path }, std::nullopt });
        designtemplates::handleTemplateImport(view(), { { path }, std::nullopt });
        QCOMPARE(view().templates().size(), 2);
        QVERIFY(view().templates()[0].id != view().templates()[1].id);
        QVERIFY(view().templates()[0].id != source.id);
        QVERIFY(!view().importError());
    }

    void invalidTemplateFileIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.ovtemplate"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON, but a name alone is not enough to make a template, so this tests the
        // template check and not the JSON parser.
        file.write(R"({"name": "x"})");
        file.close();
        designtemplates::handleTemplateImport(view(), { { path }, std::nullopt });
        QVERIFY(view().importError());
        QVERIFY(view().importError()->startsWith(QStringLiteral("テンプレートの読み込みに失敗: ")));
        QVERIFY(view().templates().isEmpty());

        // A cancelled dialog does nothing; the dialog's own error has no prefix.
        view().setImportError(std::nullopt);
        designtemplates::handleTemplateImport(view(), {});
        QVERIFY(!view().importError());
        designtemplates::handleTemplateImport(view(), { {}, QStringLiteral("開けません") });
        QCOMPARE(view().importError(), std::optional(QStringLiteral("開けません")));
    }

    // A FIFO picked in the dialog must not hold the window waiting for a writer.
    void templateThatIsNoFileIsReported_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void templateThatIsNoFileIsReported()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = dir.filePath(what + QStringLiteral(".ovtemplate"));
        // mkfifo() is a POSIX call that takes bytes, so the path is converted to the file system's
        // encoding.
        const QByteArray native = QFile::encodeName(path);
        if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));
        // A faulty read gets an empty stream from the watch instead of waiting for ever.
        FifoReaderWatch watch(native);
        designtemplates::handleTemplateImport(view(), { { path }, std::nullopt });
        // Gives the watch time to notice a reader before its verdict is read on the next line.
        FifoReaderWatch::settle();
        QVERIFY(!watch.readerWaited());
        QVERIFY(view().importError());
        QVERIFY(view().importError()->startsWith(QStringLiteral("テンプレートの読み込みに失敗: ")));
        QVERIFY(view().templates().isEmpty());
    }

    void unsavableTemplateIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::newRow("saved from the prompt")
            << "prompt" << QStringLiteral("テンプレートを保存できませんでした") << QString();
        QTest::newRow("imported file")
            << "import"
            << QStringLiteral("テンプレートの読み込みに失敗: テンプレートを保存できませんでした")
            << QString();
        // A fetch counts only what it wrote and says nothing more.
        QTest::newRow("fetched from the show")
            << "fetch" << QString() << QStringLiteral("0 件を取り込み(番組に 1 件)");
    }

    // Runs the chosen action twice: first with the folder blocked, to see that it fails without
    // leaving traces, then with the folder back, to see that the failure did not spoil a later
    // attempt. All three sources are prepared in every row, and the row decides which one is used.
    void unsavableTemplateIsReported()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        QFETCH(QString, status);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("look.ovtemplate"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(makeTemplate(QStringLiteral("持ち込み")).toJson()).toJson());
        file.close();
        // Only the fetch row reads this. It is the 1 in "0 件を取り込み(番組に 1 件)", while the 0 counts
        // templates really written.
        m_service.templates.insert(kSlug,
            QJsonArray { HostingAPI::showTemplateToWire(makeTemplate(QStringLiteral("番組の"))) });

        // A file squats where the templates folder must be: no template file can be made.
        const QString folder = showTemplatesDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        // A failed check returns from the test early, so the guard is what puts the folder back
        // for the tests that follow. After a full run it has no effect: remove() refuses a
        // directory and mkpath() accepts an existing one.
        const auto restore = qScopeGuard([folder] {
            QFile::remove(folder);
            QDir().mkpath(folder);
        });
        QFile squatter(folder);
        QVERIFY(squatter.open(QIODevice::WriteOnly));
        squatter.write("not a folder");
        squatter.close();
        const QDir data(AppPaths::applicationDataFolder());
        // Taken after the squatter is in place, so the squatter is in both listings and any
        // difference comes from the action.
        const QStringList before = data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        // A lambda because the same action runs again at the end, when its result has to be the
        // opposite.
        const auto act = [&] {
            if (how == QStringLiteral("prompt")) {
                view().setNewTemplateName(QStringLiteral("保存できない"));
                designtemplates::saveCurrentAsTemplate(view());
            } else if (how == QStringLiteral("import")) {
                designtemplates::handleTemplateImport(view(), { { source }, std::nullopt });
            } else {
                designtemplates::fetchTemplatesFromShow(view());
                QVERIFY(waitIdle());
            }
        };
        act();
        // QVERIFY inside the lambda returns only from the lambda, so a failed wait has to be
        // caught here to end the test.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(view().importError(), error.isEmpty() ? std::nullopt : std::optional(error));
        // The prompt and import rows never touch the cloud and carry an empty status, so there is
        // nothing to compare for them.
        if (!status.isEmpty())
            QCOMPARE(view().cloudStatus(), std::optional(status));
        // Nothing listed, nothing half-written beside the folder, the squatter untouched.
        QVERIFY(view().templates().isEmpty());
        QCOMPARE(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QVERIFY(QFileInfo(folder).isFile());
        QVERIFY(squatter.open(QIODevice::ReadOnly));
        QCOMPARE(squatter.readAll(), QByteArray("not a folder"));
        squatter.close();
        QCOMPARE(m_undo.count(), 0);

        // Once the folder can be made again the same action stores its template.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        // In the prompt and import rows the first attempt left its error here, and the check after
        // the second attempt must not see the old one.
        view().setImportError(std::nullopt);
        act();
        QVERIFY(!view().importError());
        // Exactly one: the failed attempt must not turn up later as a second entry.
        QCOMPARE(view().templates().size(), 1);
        QCOMPARE(loadShowTemplates().size(), 1);
    }

    // A template that carries image bytes needs a saved project to put them in. The message asks
    // for that first, so the placeholder bytes need not be a real image.
    void applyIntoUnsavedPackageFails()
    {
        ShowTemplate t = makeTemplate(QStringLiteral("画像つき"));
        t.backgroundImage = QByteArray("png bytes");
        designtemplates::applyTemplate(view(), t);
        QCOMPARE(view().importError(),
            std::optional(QStringLiteral("テンプレートの適用に失敗: 先にプロジェクトを保存してください")));
    }

    void deleteRemovesAtOnce()
    {
        QVERIFY(saveShowTemplate(makeTemplate(QStringLiteral("一"))));
        QVERIFY(saveShowTemplate(makeTemplate(QStringLiteral("二"))));
        // The two templates went straight to the folder, so the view has to read it again before
        // it can offer one for deletion.
        designtemplates::reloadTemplates(view());
        designtemplates::deleteTemplate(view(), view().templates().first());
        QCOMPARE(view().templates().size(), 1);
        QCOMPARE(loadShowTemplates().size(), 1);
    }

    // The show holds A, B and an entry of another format; locally there are D, a renamed A and E.
    // The show's three entries go back as they came and only D and E are added, in local order,
    // which makes "2 件" published and "共有 5 件".
    void publishKeepsTheShowsEntriesAsReceived()
    {
        const ShowTemplate a = makeTemplate(QStringLiteral("A"));
        const ShowTemplate b = makeTemplate(QStringLiteral("B"));
        // An entry in a format with no name or design fields. Dropping or rewriting it would
        // destroy another client's data, so it must pass through whole.
        QJsonObject unknown { { QStringLiteral("id"), newRecordId() },
            { QStringLiteral("format"), 7 }, { QStringLiteral("look"), QStringLiteral("?") } };
        const QJsonArray show { HostingAPI::showTemplateToWire(a),
            HostingAPI::showTemplateToWire(b), unknown };
        m_service.templates.insert(kSlug, show);

        ShowTemplate aPrime = a;
        aPrime.name = QStringLiteral("A′");
        // The same id in lower case still has to match, or A would be sent twice and the count
        // would be 6.
        aPrime.id = a.id.toLower();
        const ShowTemplate d = makeTemplate(QStringLiteral("D"));
        const ShowTemplate e = makeTemplate(QStringLiteral("E"));
        view().setTemplates({ d, aPrime, e });

        QVERIFY(designtemplates::canPublish(view()));
        designtemplates::publishTemplatesToShow(view());
        // Busy is set before the call returns, with no event loop pass in between, which is what
        // stops a second publish from starting.
        QVERIFY(view().cloudBusy());
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(QStringLiteral("公開中…")));
        QVERIFY(!designtemplates::canPublish(view()));
        QVERIFY(waitIdle());

        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(QStringLiteral("2 件を番組へ公開(共有 5 件)")));
        QCOMPARE(puts().size(), 1);
        const QJsonArray sent = QJsonDocument::fromJson(puts().first().body)
                                    .object()
                                    .value(QStringLiteral("templates"))
                                    .toArray();
        QCOMPARE(sent.size(), 5);
        // Whole objects are compared, so the show's A keeps its own name: the local rename does
        // not overwrite it.
        QCOMPARE(sent[0], show[0]);
        QCOMPARE(sent[1], show[1]);
        QCOMPARE(sent[2], show[2]);
        QCOMPARE(sent[3].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("D"));
        QCOMPARE(sent[4].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("E"));
        // The local folder and list are not touched.
        QCOMPARE(view().templates().size(), 3);
    }

    // A teammate's template published between our read and our write is kept: the
    // list is read again right before the write and merged afresh.
    void templatePublishedInBetweenIsKept()
    {
        const ShowTemplate theirs = makeTemplate(QStringLiteral("チームの"));
        const ShowTemplate mine = makeTemplate(QStringLiteral("わたしの"));
        int reads = 0;
        server().route("GET", templatesPath().toUtf8(), [&](const FakeHttpServer::Request&) {
            // Copied before the insert below, so the first answer still lacks the teammate's
            // template and only the second read shows it.
            const QJsonArray current = m_service.templates.value(kSlug);
            if (++reads == 1) // another client publishes right after our first read
                m_service.templates.insert(
                    kSlug, QJsonArray { HostingAPI::showTemplateToWire(theirs) });
            return FakeHttpServer::Response::json(200,
                QJsonDocument(QJsonObject { { QStringLiteral("templates"), current } }).toJson());
        });
        view().setTemplates({ mine });
        designtemplates::publishTemplatesToShow(view());
        QVERIFY(waitIdle());
        // One template of ours was added to the one found on the second read, hence 1 published
        // and 2 shared. Merging with the first answer would have sent ours alone and erased
        // theirs.
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")),
            QString(QStringLiteral("1 件を番組へ公開(共有 2 件)")));
        QCOMPARE(puts().size(), 1);
        const QJsonArray sent = QJsonDocument::fromJson(puts().first().body)
                                    .object()
                                    .value(QStringLiteral("templates"))
                                    .toArray();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].toObject().value(QStringLiteral("name")).toString(), theirs.name);
        QCOMPARE(sent[1].toObject().value(QStringLiteral("name")).toString(), mine.name);
    }

    // A list that keeps changing is not overwritten: the publish gives up and says so.
    void listThatKeepsChangingIsNotOverwritten()
    {
        int reads = 0;
        server().route("GET", templatesPath().toUtf8(), [&](const FakeHttpServer::Request&) {
            QJsonArray list;
            // The list grows by one on each read: 版0, then 版0 and 版1, and so on. No two reads
            // agree, so the publish never finds a stable list to write over.
            for (int i = 0; i <= reads; ++i)
                list.append(
                    HostingAPI::showTemplateToWire(makeTemplate(QStringLiteral("版%1").arg(i))));
            ++reads;
            return FakeHttpServer::Response::json(
                200, QJsonDocument(QJsonObject { { QStringLiteral("templates"), list } }).toJson());
        });
        view().setTemplates({ makeTemplate(QStringLiteral("わたしの")) });
        designtemplates::publishTemplatesToShow(view());
        QVERIFY(waitIdle());
        QVERIFY(view().cloudStatus()->startsWith(
            QStringLiteral("公開に失敗: 番組のテンプレートが同時に更新されています")));
        QCOMPARE(puts().size(), 0);
    }

    // Leaving design mode while a publish runs does not drop its write.
    void publishOutlivesTheScreen()
    {
        // The list is read again before the write, so this handler can run more than once;
        // resetting an already empty pointer does nothing.
        server().route("GET", templatesPath().toUtf8(), [this](const FakeHttpServer::Request&) {
            m_view.reset(); // the screen goes while the first answer is on its way
            return FakeHttpServer::Response::json(200, QByteArray(R"({"templates": []})"));
        });
        view().setTemplates({ makeTemplate(QStringLiteral("わたしの")) });
        designtemplates::publishTemplatesToShow(view());
        // Waits on the server's log and not on waitIdle(), because there is no view left to ask.
        QVERIFY(QTest::qWaitFor([this] { return puts().size() == 1; }, 20000));
        QCOMPARE(m_service.templates.value(kSlug).size(), 1);
        // Gives view() an object again; init() replaces it before the next test.
        m_view = std::make_unique<VideoDesignView>(
            m_document, m_player, QString(), &m_undo, new HostingStore(m_defaults));
    }

    // A missing key counts as an empty list, so the publish goes ahead with one template. A value
    // that is present but not a list, null included, stops it: taking it for empty would overwrite
    // data that was not understood.
    void publishToAShowWithoutAList_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("sent");
        QTest::newRow("key absent") << QByteArray("{}")
                                    << QStringLiteral("1 件を番組へ公開(共有 1 件)") << 1;
        QTest::newRow("not a list") << QByteArray(R"({"templates": {"a": 1}})")
                                    << QStringLiteral("公開に失敗: サーバーの応答を解釈できませんでした")
                                    << 0;
        QTest::newRow("null") << QByteArray(R"({"templates": null})")
                              << QStringLiteral("公開に失敗: サーバーの応答を解釈できませんでした") << 0;
    }

    void publishToAShowWithoutAList()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        QFETCH(int, sent);
        server().route("GET", templatesPath().toUtf8(), FakeHttpServer::Response::json(200, answer));
        view().setTemplates({ makeTemplate(QStringLiteral("D")) });
        designtemplates::publishTemplatesToShow(view());
        QVERIFY(waitIdle());
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(status));
        QCOMPARE(puts().size(), sent);
    }

    // The show offers A, B and an entry with a path as its id, while A is already stored locally
    // under another name. Only B is written, so the status says 1 of 3: the refused entry still
    // counts in the show's total.
    void fetchWritesOnlyMissingTemplates()
    {
        const ShowTemplate a = makeTemplate(QStringLiteral("A"));
        const ShowTemplate b = makeTemplate(QStringLiteral("B"));
        QJsonObject sneaky = HostingAPI::showTemplateToWire(makeTemplate(QStringLiteral("X")));
        sneaky.insert(QStringLiteral("id"), QStringLiteral("../../escape"));
        m_service.templates.insert(kSlug,
            QJsonArray { HostingAPI::showTemplateToWire(a), HostingAPI::showTemplateToWire(b),
                sneaky });
        ShowTemplate localA = a;
        localA.name = QStringLiteral("ローカルA");
        QVERIFY(saveShowTemplate(localA));

        QVERIFY(designtemplates::canFetch(view()));
        designtemplates::fetchTemplatesFromShow(view());
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(QStringLiteral("取得中…")));
        QVERIFY(waitIdle());
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(QStringLiteral("1 件を取り込み(番組に 3 件)")));
        // The local A keeps its own name: a fetch fills gaps and does not update what is already
        // there.
        QCOMPARE(names(view().templates()), QStringList({ QStringLiteral("B"), QStringLiteral("ローカルA") }));
        // The id that is not a UUID never became a file name, here or above.
        QCOMPARE(QDir(showTemplatesDirectory()).entryList(QDir::Files).size(), 2);
        QVERIFY(!QFile::exists(QDir(showTemplatesDirectory()).filePath(QStringLiteral("../../escape.ovtemplate"))));
    }

    // The server does hold a template, but the replaced route answers 500. The status joins the
    // action's prefix, the code and the server's own message.
    void fetchFailureWritesNothing()
    {
        m_service.templates.insert(kSlug,
            QJsonArray { HostingAPI::showTemplateToWire(makeTemplate(QStringLiteral("B"))) });
        server().route("GET", templatesPath().toUtf8(),
            FakeHttpServer::Response::json(500, R"({"message":"落ちました"})"));
        designtemplates::fetchTemplatesFromShow(view());
        QVERIFY(waitIdle());
        QCOMPARE(view().cloudStatus().value_or(QStringLiteral("<none>")), QString(QStringLiteral("取得に失敗: サーバーエラー(500): 落ちました")));
        QVERIFY(loadShowTemplates().isEmpty());
    }

    void cloudNeedsAShowAndASession()
    {
        view().setTemplates({ makeTemplate(QStringLiteral("D")) });
        view().setSelectedShowSlug(std::nullopt);
        QVERIFY(!designtemplates::canPublish(view()));
        QVERIFY(!designtemplates::canFetch(view()));
        designtemplates::publishTemplatesToShow(view());
        designtemplates::fetchTemplatesFromShow(view());
        // Both calls return without a status or a busy flag, so calling them when the can-checks
        // say no is a quiet no-op.
        QVERIFY(!view().cloudStatus());
        QVERIFY(!view().cloudBusy());
        // With no templates publishing is off, fetching still on.
        view().setSelectedShowSlug(kSlug);
        view().setTemplates({});
        QVERIFY(!designtemplates::canPublish(view()));
        QVERIFY(designtemplates::canFetch(view()));
        // A request sent by mistake would go out in the event loop, so it gets time to arrive
        // before the log is read.
        QTest::qWait(50);
        QVERIFY(server().requests().isEmpty());
    }

    // The opposite of a publish, which carries on without its view: a fetch whose view is gone
    // must not save what arrives. The view is destroyed before the event loop has run, so the
    // answer can only come too late.
    void aClosedScreenIsNeverWritten()
    {
        m_service.templates.insert(kSlug,
            QJsonArray { HostingAPI::showTemplateToWire(makeTemplate(QStringLiteral("B"))) });
        designtemplates::fetchTemplatesFromShow(view());
        m_view.reset();
        // Long enough for a local answer to arrive; checking at once would pass even if a late
        // write were still to come.
        QTest::qWait(300);
        QVERIFY(loadShowTemplates().isEmpty());
    }
};

// The .moc include below supplies the meta-object code for the Q_OBJECT class, which is needed
// here because the class is defined in a .cpp file.
QUILTRA_TEST_MAIN(TestDesignTemplates)
#include "tst_DesignTemplates.moc"
