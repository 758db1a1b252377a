#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "hosting/ShowDashboardView.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/LongNames.h"
#include "support/TestMain.h"
#include "ui/PhraseLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QImage>
#include <QFile>

#include <memory>

using namespace showdashboard;

namespace
{

RemoteEpisode episode(const QString& id, const QString& pubDate)
{
    RemoteEpisode e;
    e.id = id;
    e.title = id;
    e.pubDate = pubDate;
    return e;
}

} // namespace

class TestShowDashboardView : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<HostingStore> m_store;

    FakeHttpServer& server() { return m_service.server(); }

    RemoteShowSummary myShow(const std::optional<QString>& role)
    {
        RemoteShowSummary s = m_store->shows().value(0);
        s.role = role;
        return s;
    }

    int requestsTo(const QByteArray& method, const QByteArray& path)
    {
        int n = 0;
        for (const auto& r : server().requests())
            n += (r.method == method && r.path == path) ? 1 : 0;
        return n;
    }

    QByteArray lastBody(const QByteArray& method, const QByteArray& path)
    {
        QByteArray body;
        for (const auto& r : server().requests()) {
            if (r.method == method && r.path == path)
                body = r.body;
        }
        return body;
    }

    std::unique_ptr<ShowDashboardView> open(const RemoteShowSummary& show)
    {
        auto view = std::make_unique<ShowDashboardView>(show, *m_store);
        view->show();
        [&] { QVERIFY(QTest::qWaitFor([&] { return !view->isLoading(); })); }();
        return view;
    }

    // At 600 points wide both episodes' delete buttons show, inside the view.
    static void deleteButtonsStayInside(ShowDashboardView& view)
    {
        view.resize(600, 1400);
        QTRY_COMPARE(view.deleteButtons().size(), 2);
        QTRY_VERIFY(view.deleteButtons().first()->isVisible());
        for (QToolButton* button : view.deleteButtons())
            QVERIFY(button->mapTo(&view, QPoint(button->width(), 0)).x() <= view.width());
    }

private Q_SLOTS:
    void initTestCase() { m_service.configure(m_defaults); }

    void init()
    {
        m_service.reset();
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        m_store = std::make_unique<HostingStore>(m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        QVERIFY(testsupport::waitFor(m_store->refreshShows()));
        QCOMPARE(m_store->shows().size(), 1);
        server().clearLog();
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("episode");
        QTest::newRow("0.4 s") << 0.4 << "0"
                               << "1分";
        QTest::newRow("30 s") << 30.0 << "30秒"
                              << "1分";
        QTest::newRow("45 s") << 45.0 << "45秒"
                              << "1分";
        QTest::newRow("an hour") << 3600.0 << "1時間"
                                 << "1時間";
        QTest::newRow("5430 s") << 5430.0 << "1時間30分"
                                << "1時間30分";
        QTest::newRow("half minute to even") << 150.0 << "2分"
                                             << "2分";
        QTest::newRow("210 s to even") << 210.0 << "4分"
                                       << "4分";
    }

    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, total);
        QFETCH(QString, episode);
        QCOMPARE(totalDurationText(seconds), total);
        QCOMPARE(episodeDurationText(seconds), episode);
    }

    void podcastId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("spaces") << " 123 " << std::optional<qint64>(123);
        QTest::newRow("tab") << "\t42" << std::optional<qint64>(42);
        QTest::newRow("plus") << "+5" << std::optional<qint64>(5);
        QTest::newRow("minus") << "-7" << std::optional<qint64>(-7);
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("fraction") << "12.5" << std::optional<qint64>();
        QTest::newRow("letters") << "12a" << std::optional<qint64>();
        QTest::newRow("lone plus") << "+" << std::optional<qint64>();
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << std::optional<qint64>();
    }

    void podcastId()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(parsePodcastId(text), expected);
        ShowInfo info;
        info.podcastId = text;
        QCOMPARE(showInfoFields(info, std::nullopt).contains(QStringLiteral("lumvikPodcastId")),
            expected.has_value());
    }

    void fieldsAndTypes()
    {
        ShowInfo info;
        info.title = QStringLiteral("  ");
        const QJsonObject fields = showInfoFields(info, QStringLiteral("https://a/b.png"));
        QCOMPARE(fields.value(QStringLiteral("title")).toString(), QStringLiteral("  "));
        QVERIFY(!fields.contains(QStringLiteral("description")));
        QCOMPARE(fields.value(QStringLiteral("explicit")), QJsonValue(false));
        QCOMPARE(fields.value(QStringLiteral("ownerEmail")).toString(), QString());
        QCOMPARE(fields.value(QStringLiteral("artworkURL")).toString(),
            QStringLiteral("https://a/b.png"));
        QCOMPARE(artworkContentType(QStringLiteral("/t/a.PNG")), QStringLiteral("image/png"));
        QCOMPARE(artworkContentType(QStringLiteral("/t/a.jpeg")), QStringLiteral("image/jpeg"));
        QCOMPARE(knownCategory(QStringLiteral("Comedy")), QStringLiteral("Comedy"));
        QCOMPARE(knownCategory(QStringLiteral("Podcasting")), QStringLiteral("Society & Culture"));
        QCOMPARE(categoryOptions().size(), 19);
    }

    void episodeOrder()
    {
        const QList<RemoteEpisode> sorted
            = sortedEpisodes({ episode(QStringLiteral("a"), QStringLiteral("2024-03-01")),
                episode(QStringLiteral("b"), QStringLiteral("2024-05-10")),
                episode(QStringLiteral("c"), QStringLiteral("2024-04-02")),
                episode(QStringLiteral("d"), QStringLiteral("2024-04-02")) });
        QStringList ids;
        for (const RemoteEpisode& e : sorted)
            ids.append(e.id);
        QCOMPARE(ids, (QStringList { "b", "c", "d", "a" }));
    }

    void ownerDashboard()
    {
        auto view = open(myShow(QStringLiteral("owner")));
        QCOMPARE(view->episodes().size(), 2);
        QCOMPARE(view->members(), (QStringList { "user-1", "user-2" }));
        QCOMPARE(view->statValues().size(), 3);
        QCOMPARE(view->statValues().at(0)->text(), QStringLiteral("2"));
        QCOMPARE(view->statValues().at(1)->text(), QStringLiteral("1時間10分"));
        QCOMPARE(view->statValues().at(2)->text(), QStringLiteral("3"));
        QVERIFY(!view->memberBadge());
        QVERIFY(view->teamCard() && !view->leaveCard());
        QVERIFY(view->feedLabel()->text().endsWith(QStringLiteral("/feed/my-show.xml")));

        view->copyFeedURL();
        QCOMPARE(QApplication::clipboard()->text(),
            QStringLiteral("https://feeds.example.com/my-show.xml"));
        QVERIFY(view->didCopyFeed());
        QVERIFY(QTest::qWaitFor([&] { return !view->didCopyFeed(); }, 5000));

        // The partner switch follows the store, once the service has the new value.
        QVERIFY(!view->isPartnerListed());
        static_cast<QAbstractButton*>(view->partnerSwitch())->click();
        QVERIFY(QTest::qWaitFor([&] { return view->isPartnerListed(); }));
        QVERIFY(static_cast<QAbstractButton*>(view->partnerSwitch())->isChecked());

        // Team: a code, then a member removed.
        view->issueInviteCode();
        QVERIFY(QTest::qWaitFor([&] { return view->inviteCode().has_value(); }));
        QCOMPARE(*view->inviteCode(), QStringLiteral("INVITE-my-show"));
        view->removeButtons().at(1)->click();
        QVERIFY(!view->removeButtons().at(1)->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return view->members() == QStringList { "user-1" }; }));
        QCOMPARE(view->statValues().at(2)->text(), QStringLiteral("2"));

        // Episodes: deleted at once, edited in the sheet.
        QCOMPARE(view->deleteButtons().size(), 2);
        view->deleteEpisode(view->episodes().at(0));
        QVERIFY(QTest::qWaitFor([&] { return view->episodes().size() == 1; }));
        QCOMPARE(requestsTo("DELETE", "/api/v1/shows/my-show/episodes/ep-1"), 1);
        view->startEditingEpisode(view->episodes().at(0));
        QVERIFY(view->episodeEditor());
        view->episodeTitleField()->setText(QStringLiteral("   "));
        QVERIFY(!view->episodeSaveButton()->isEnabled());
        view->episodeTitleField()->setText(QStringLiteral(" 第2回 改 "));
        view->episodeSaveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !view->episodeEditor(); }));
        QCOMPARE(view->episodes().at(0).title, QStringLiteral(" 第2回 改 "));
    }

    // Saving waits for the show's details; the form then sends what it holds.
    void infoForm()
    {
        auto view = open(myShow(std::nullopt));
        QVERIFY(!view->infoFormWidget()->isVisibleTo(view.get()));
        QCOMPARE(view->titleField()->text(), QStringLiteral("わたしの番組"));
        QVERIFY(!view->saveButton()->isEnabled());

        view->toggleInfoEditor();
        QVERIFY(view->infoFormWidget()->isVisibleTo(view.get()));
        QVERIFY(QTest::qWaitFor([&] { return view->saveButton()->isEnabled(); }));
        QCOMPARE(view->categoryMenu()->currentData().toString(), QStringLiteral("Comedy"));
        QCOMPARE(view->descriptionField()->text(), QStringLiteral("毎週の雑談"));

        view->descriptionField()->clear();
        view->podcastIdField()->setText(QStringLiteral(" 123 "));
        view->titleField()->clear();
        QVERIFY(!view->saveButton()->isEnabled());
        view->titleField()->setText(QStringLiteral("新しい名前"));
        view->saveButton()->click();
        QVERIFY(!view->saveButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return view->isSaved(); }));
        const QJsonObject sent
            = QJsonDocument::fromJson(lastBody("PATCH", "/api/v1/shows/my-show")).object();
        QCOMPARE(sent.value(QStringLiteral("title")).toString(), QStringLiteral("新しい名前"));
        QCOMPARE(sent.value(QStringLiteral("lumvikPodcastId")).toInteger(), 123);
        QCOMPARE(sent.value(QStringLiteral("category")).toString(), QStringLiteral("Comedy"));
        QVERIFY(!sent.contains(QStringLiteral("description")));
        QVERIFY(!sent.contains(QStringLiteral("artworkURL")));
        QVERIFY(QTest::qWaitFor([&] { return !view->isSaved(); }, 5000));
    }

    // A save says what it stored; the picked image stays pending until the show has it.
    void artworkSave_data()
    {
        QTest::addColumn<bool>("uploadFails");
        QTest::addColumn<bool>("updateFails");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("problem"); // how the text begins; empty: none
        QTest::newRow("both stored") << false << false << true << QString();
        QTest::newRow("artwork upload fails")
            << true << false << false << QStringLiteral("番組情報は保存しましたが、アートワークは");
        QTest::newRow("show update fails")
            << false << true << false
            << QStringLiteral("保存できませんでした。番組情報もアートワークも");
    }
    void artworkSave()
    {
        QFETCH(bool, uploadFails);
        QFETCH(bool, updateFails);
        QFETCH(bool, saved);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString picked = dir.filePath(QStringLiteral("art.PNG"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picked, "PNG"));
        if (uploadFails)
            server().route("PUT", "/api/blob/",
                FakeHttpServer::Response::json(500, R"({"message":"blob down"})"));
        if (updateFails)
            server().route("PATCH", "/api/v1/shows/my-show",
                FakeHttpServer::Response::json(500, R"({"message":"down"})"));

        auto view = open(myShow(QStringLiteral("owner")));
        view->toggleInfoEditor();
        QVERIFY(QTest::qWaitFor([&] { return view->saveButton()->isEnabled(); }));
        view->importArtwork(picked);
        const std::optional<QString> pending = view->pendingArtworkFile();
        QVERIFY(pending && pending->endsWith(QStringLiteral(".PNG")));
        view->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !view->isSaving(); }, 20000));
        QCOMPARE(view->isSaved(), saved);
        QVERIFY2(problem.isEmpty() ? view->saveProblem().isEmpty()
                                   : view->saveProblem().startsWith(problem),
            qPrintable(view->saveProblem()));
        const QJsonObject sent
            = QJsonDocument::fromJson(lastBody("PATCH", "/api/v1/shows/my-show")).object();
        if (saved) {
            QVERIFY(!view->pendingArtworkFile());
            QVERIFY(view->editArtworkURL()->startsWith(
                QStringLiteral("https://blob.example.com/artwork/")));
            QCOMPARE(sent.value(QStringLiteral("artworkURL")).toString(), *view->editArtworkURL());
            return;
        }
        // Nothing the show did not take is shown as its artwork; the image waits.
        QCOMPARE(view->pendingArtworkFile(), pending);
        QVERIFY(view->editArtworkURL()
                != std::optional<QString>(sent.value(QStringLiteral("artworkURL")).toString())
            || updateFails);
        QVERIFY(!view->editArtworkURL()
            || !view->editArtworkURL()->contains(QStringLiteral("artwork/")));

        // Once the service is back, the next save stores the same image, uploaded once.
        server().clearRoutes();
        const int uploadsBefore = int(m_service.blobs.size());
        view->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return view->isSaved(); }, 20000));
        QVERIFY(view->saveProblem().isEmpty());
        QVERIFY(!view->pendingArtworkFile());
        QCOMPARE(int(m_service.blobs.size()), uploadsBefore + (uploadFails ? 1 : 0));
        QCOMPARE(QJsonDocument::fromJson(lastBody("PATCH", "/api/v1/shows/my-show"))
                     .object()
                     .value(QStringLiteral("artworkURL"))
                     .toString(),
            *view->editArtworkURL());
    }

    // Return in a field of the form neither closes the form nor presses another button.
    void returnInAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << QStringLiteral("番組名(必須)");
        QTest::newRow("description") << QStringLiteral("番組の説明");
        QTest::newRow("podcast id")
            << QStringLiteral("ルミヴィクホスティング番組ID(運営から発行された数字)");
    }
    void returnInAField()
    {
        QFETCH(QString, field);
        auto view = open(myShow(QStringLiteral("owner")));
        view->toggleInfoEditor();
        QVERIFY(QTest::qWaitFor([&] { return view->saveButton()->isEnabled(); }));
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : view->findChildren<QLineEdit*>()) {
            if (e->accessibleName() == field)
                edit = e;
        }
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(view->isEditingInfo());
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(view->isEditingInfo());
        QVERIFY(edit->text().endsWith(QStringLiteral("12")));
        QCOMPARE(view->members(), (QStringList { "user-1", "user-2" }));
        QVERIFY(view->isVisible());
    }

    // Without a private folder to copy into, a pick is refused with a message.
    void artworkPickWithoutTemporaryFolder()
    {
        auto view = open(myShow(QStringLiteral("owner")));
        view->toggleInfoEditor();
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray before = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", (blocker.fileName() + QStringLiteral("/cache")).toUtf8());
        view->importArtwork(dir.filePath(QStringLiteral("art.png")));
        qputenv("XDG_CACHE_HOME", before);
        QVERIFY(!view->pendingArtworkFile());
        QVERIFY2(view->saveProblem().startsWith(QStringLiteral("画像を取り込めませんでした: ")),
            qPrintable(view->saveProblem()));
    }

    void failedDetailsSendNothing()
    {
        server().route("GET", "/api/v1/shows/my-show",
            FakeHttpServer::Response::json(500, R"({"error":{"message":"down"}})"));
        auto view = open(myShow(QStringLiteral("owner")));
        view->toggleInfoEditor();
        // The episodes, the team and the form each read the show.
        QVERIFY(QTest::qWaitFor([&] { return requestsTo("GET", "/api/v1/shows/my-show") == 3; }));
        QTest::qWait(100);
        QVERIFY(!view->saveButton()->isEnabled());
        view->saveShowInfo(); // even called directly, nothing goes out while disabled…
        QCOMPARE(requestsTo("PATCH", "/api/v1/shows/my-show"), 0);
    }

    // When a save ends, the editor's button follows the title rule again, also in an
    // editor opened while the save was on its way.
    void episodeSaveEnds_data()
    {
        QTest::addColumn<QString>("typedWhileSaving");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("title kept") << QStringLiteral("第1回 改") << false << true;
        QTest::newRow("title blanked") << QStringLiteral("  ") << false << false;
        QTest::newRow("editor opened anew") << QString() << true << true;
    }
    void episodeSaveEnds()
    {
        QFETCH(QString, typedWhileSaving);
        QFETCH(bool, reopen);
        QFETCH(bool, canSave);
        server().route("PATCH", "/api/v1/shows/my-show/episodes/ep-1",
            FakeHttpServer::Response::json(500, R"({"message":"down"})"));
        auto view = open(myShow(QStringLiteral("owner")));
        view->startEditingEpisode(view->episodes().at(0));
        view->episodeTitleField()->setText(QStringLiteral("第1回 改"));
        view->episodeSaveButton()->click();
        QVERIFY(!view->episodeSaveButton()->isEnabled());
        if (reopen) {
            view->episodeEditor()->reject();
            view->startEditingEpisode(view->episodes().at(1));
        } else {
            view->episodeTitleField()->setText(typedWhileSaving);
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return view->episodeSaveButton()->text() == QStringLiteral("保存"); }));
        QVERIFY(view->episodeEditor());
        QCOMPARE(view->episodeSaveButton()->isEnabled(), canSave);
    }

    // A show's or an episode's name too long for its line ends in "…"; the episode's
    // buttons stay on screen.
    void longTitles_data()
    {
        QTest::addColumn<QString>("title");
        testsupport::addLongNameRows();
    }

    void longTitles()
    {
        QFETCH(QString, title);
        QJsonObject detail = m_service.showDetail.value(QStringLiteral("my-show"));
        QJsonArray episodes = detail.value(QStringLiteral("episodes")).toArray();
        QJsonObject first = episodes.at(0).toObject();
        first.insert(QStringLiteral("title"), title);
        episodes.replace(0, first);
        detail.insert(QStringLiteral("episodes"), episodes);
        m_service.showDetail.insert(QStringLiteral("my-show"), detail);
        RemoteShowSummary show = myShow(QStringLiteral("owner"));
        show.title = title;
        auto view = open(show);
        deleteButtonsStayInside(*view);
        if (QTest::currentTestFailed())
            return;
        int shortened = 0;
        for (auto* label : view->findChildren<PhraseLabel*>()) {
            if (label->text() != title || label->wordWrap())
                continue;
            const QString shown = label->shownLines().value(0);
            QVERIFY(shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1)));
            ++shortened;
        }
        // The bar's title and the episode's row.
        QCOMPARE(shortened, 2);
    }

    // A long feed ID shortens the header's feed address in its middle; the episodes'
    // buttons stay on screen.
    void longFeedID()
    {
        const QString slug = QStringLiteral("a-very-long-feed-id").repeated(8);
        QJsonObject detail = m_service.showDetail.value(QStringLiteral("my-show"));
        detail.insert(QStringLiteral("slug"), slug);
        m_service.showDetail.insert(slug, detail);
        RemoteShowSummary show = myShow(QStringLiteral("owner"));
        show.slug = slug;
        auto view = open(show);
        deleteButtonsStayInside(*view);
        if (QTest::currentTestFailed())
            return;
        auto* feed = qobject_cast<PhraseLabel*>(view->feedLabel());
        QVERIFY(feed);
        QVERIFY(feed->text().endsWith(slug + QStringLiteral(".xml")));
        const QString shown = feed->shownLines().value(0);
        QVERIFY(shown.startsWith(QStringLiteral("127.0.0.1/feed/a-very")));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.endsWith(QStringLiteral(".xml")));
    }

    void memberDashboard()
    {
        server().route(
            "DELETE", "/api/v1/shows/my-show/members/me", FakeHttpServer::Response { 204, {}, {} });
        auto view = open(myShow(QStringLiteral("member")));
        QVERIFY(view->memberBadge());
        QCOMPARE(view->statValues().size(), 2);
        QVERIFY(!view->partnerSwitch());
        QCOMPARE(view->partnerState()->text(), QStringLiteral("オフ"));
        QVERIFY(!view->teamCard() && !view->infoRow());
        QVERIFY(view->leaveCard());
        // One read for the episodes; none for the team.
        QCOMPARE(requestsTo("GET", "/api/v1/shows/my-show"), 1);
        QVERIFY(view->members().isEmpty());

        QSignalSpy closed(view.get(), &QDialog::accepted);
        view->leaveTeam();
        QVERIFY(closed.wait());
        QCOMPARE(requestsTo("DELETE", "/api/v1/shows/my-show/members/me"), 1);
    }
};

QUILTRA_TEST_MAIN(TestShowDashboardView)
#include "tst_ShowDashboardView.moc"
