#include "hosting/AppleWebSignInCoordinator.h"
#include "hosting/HostingAPI.h"
#include "hosting/WebAuthDialog.h"
#include "hosting/HostingPanel.h"
#include "hosting/HostingStore.h"
#include "hosting/views/PublishSuccessView.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/LongNames.h"
#include "support/TestMain.h"
#include "ui/AppErrorCard.h"
#include "ui/PhraseLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace hostingpanel;

class TestHostingPanel : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<HostingStore> m_store;
    QTemporaryDir m_files;

    FakeHttpServer& server() { return m_service.server(); }

    QJsonObject lastBody(const QByteArray& method, const QByteArray& path)
    {
        QByteArray body;
        for (const auto& r : server().requests()) {
            if (r.method == method && r.path == path)
                body = r.body;
        }
        return QJsonDocument::fromJson(body).object();
    }

    std::unique_ptr<HostingPanel> openPanel(std::optional<PendingEpisode> pending)
    {
        auto panel = std::make_unique<HostingPanel>(pending, !pending, m_store.get(), m_defaults);
        panel->resize(700, 800);
        panel->show();
        return panel;
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        Q_EMIT field->textEdited(text);
    }

    PendingEpisode pendingWith(const QString& path)
    {
        PendingEpisode p;
        p.audioFilePath = path;
        p.suggestedTitle = QStringLiteral("第1回");
        p.durationSec = 95.25;
        p.chapters = { HostingChapter { 0, QStringLiteral("はじめに") } };
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service.configure(m_defaults);
        QVERIFY(m_files.isValid());
    }

    void init()
    {
        m_service.reset();
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        m_store = std::make_unique<HostingStore>(m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        QVERIFY(testsupport::waitFor(m_store->refreshShows()));
        server().clearLog();
    }

    void joinCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("seven") << "ABCD123" << false;
        QTest::newRow("nine") << "ABCD12345" << false;
        QTest::newRow("eight with spaces around") << " \tABCD1234　 " << true;
        QTest::newRow("eight and a line break") << "ABCD1234\n" << false;
        QTest::newRow("lower case, any kind") << "あいうえおかきく" << true;
    }

    void joinCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, enabled);
        QCOMPARE(canJoin(code, false), enabled);
        QVERIFY(!canJoin(code, true));
    }

    void formRules_data()
    {
        QTest::addColumn<QString>("rss");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("importable");
        QTest::addColumn<bool>("creatable");
        QTest::newRow("upper-case HTTP") << "HTTP://x"
                                         << "abc" << false << true;
        QTest::newRow("leading space") << " http://x"
                                       << "abc" << false << true;
        QTest::newRow("not an address") << "httpx"
                                        << "abc" << true << true;
        QTest::newRow("two letters") << "https://x"
                                     << "ab" << false << false;
        QTest::newRow("two spaces and two letters") << "https://x"
                                                    << "  ab" << true << true;
        QTest::newRow("combining marks count once") << "https://x"
                                                    << "e\u0301e\u0301" << false << false;
    }

    void formRules()
    {
        QFETCH(QString, rss);
        QFETCH(QString, slug);
        QFETCH(bool, importable);
        QFETCH(bool, creatable);
        QCOMPARE(canImport(rss, slug, false), importable);
        QCOMPARE(canCreate(QStringLiteral("題"), slug, false), creatable);
        QVERIFY(!canCreate(QString(), QStringLiteral("abc"), false));
    }

    void trimming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("slug");
        QTest::newRow("spaces and full-width space") << "  AbC　"
                                                     << "abc";
        QTest::newRow("tab and no-break space") << "\tmy-show\u00a0"
                                                << "my-show";
        QTest::newRow("line breaks stay") << "\nab\n"
                                          << "\nab\n";
    }

    void trimming()
    {
        QFETCH(QString, typed);
        QFETCH(QString, slug);
        QCOMPARE(feedSlug(typed), slug);
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1:02:05.9") << 3725.9 << "01:02:05";
        QTest::newRow("59.99") << 59.99 << "00:00:59";
        QTest::newRow("25 hours") << 90000.0 << "25:00:00";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "--:--:--";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "--:--:--";
        QTest::newRow("beyond 64 bits") << 1e30 << "--:--:--";
    }

    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://podcasters.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
    }

    void webAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(isWebAddress(QUrl(address)), opens);
    }

    void sheetHeaderAndSignedOut()
    {
        m_store->signOut();
        auto panel = openPanel(pendingWith(QStringLiteral("/nowhere.wav")));
        QCOMPARE(panel->headerTitle()->text(), QStringLiteral("エピソードを公開"));
        QVERIFY(panel->signedOutCard());
        QVERIFY(!panel->publishForm());
        QVERIFY(!panel->errorCard());
        m_store->setLastError(makeAppError(std::runtime_error("x"), QStringLiteral("失敗")));
        QVERIFY(QTest::qWaitFor([&] { return panel->errorCard() != nullptr; }));
        QVERIFY(panel->signedOutCard());
        auto* card = qobject_cast<AppErrorCard*>(panel->errorCard());
        QVERIFY(card);

        auto embedded
            = std::make_unique<HostingPanel>(std::nullopt, true, m_store.get(), m_defaults);
        QVERIFY(!embedded->header());
        QCOMPARE(embedded->minimumWidth(), 0);
        QCOMPARE(embedded->minimumHeight(), 480);
    }

    void listStates()
    {
        m_service.shows = {};
        m_store->setShows({});
        auto panel = openPanel(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !m_store->isLoadingShows(); }));
        QVERIFY(QTest::qWaitFor([&] { return panel->emptyText() != nullptr; }));
        panel->openJoinForm();
        QVERIFY(panel->emptyText());
        panel->closeForms();
        panel->openCreateForm();
        QVERIFY(!panel->emptyText());
        QVERIFY(panel->skeletons().isEmpty());
    }

    // In the panel's sheet, Return in a form field neither closes the sheet nor sends.
    void returnInAFieldOfTheSheet_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("invite code") << QStringLiteral("join");
        QTest::newRow("new show title") << QStringLiteral("create");
        QTest::newRow("feed to import") << QStringLiteral("import");
    }
    void returnInAFieldOfTheSheet()
    {
        QFETCH(QString, form);
        QDialog sheet;
        auto* layout = new QVBoxLayout(&sheet);
        auto* panel = new HostingPanel(std::nullopt, false, m_store.get(), m_defaults, &sheet);
        layout->addWidget(panel);
        connect(panel, &HostingPanel::dismissRequested, &sheet, &QDialog::close);
        sheet.open();
        QLineEdit* field = nullptr;
        if (form == QStringLiteral("join")) {
            panel->openJoinForm();
            field = panel->joinField();
        } else if (form == QStringLiteral("create")) {
            panel->openCreateForm();
            field = panel->titleField();
        } else {
            panel->openImportForm();
            field = panel->rssField();
        }
        QVERIFY(field);
        type(field, QStringLiteral("ABCD1234"));
        server().clearLog();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(sheet.isVisible());
        QCOMPARE(field->text(), QStringLiteral("ABCD1234"));
        QVERIFY(server().requests().isEmpty());
    }

    // A change of the store that redraws the panel (here an error arriving) leaves the
    // field being typed in with the focus: the next keys still reach it.
    void typingGoesOnAcrossARedraw_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("episode title") << QStringLiteral("episode");
        QTest::newRow("invite code") << QStringLiteral("join");
        QTest::newRow("feed ID to import") << QStringLiteral("import");
        QTest::newRow("new show's author") << QStringLiteral("create");
    }

    void typingGoesOnAcrossARedraw()
    {
        QFETCH(QString, field);
        const bool publishing = field == QStringLiteral("episode");
        auto panel = openPanel(publishing
                ? std::optional<PendingEpisode>(pendingWith(QStringLiteral("/x.m4a")))
                : std::nullopt);
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        QTRY_VERIFY(!m_store->isLoadingShows());
        auto current = [&]() -> QLineEdit* {
            if (field == QStringLiteral("join"))
                return panel->joinField();
            if (field == QStringLiteral("import"))
                return panel->importSlugField();
            if (field == QStringLiteral("create"))
                return panel->authorField();
            return panel->episodeTitleField();
        };
        if (field == QStringLiteral("join"))
            panel->openJoinForm();
        else if (field == QStringLiteral("import"))
            panel->openImportForm();
        else if (field == QStringLiteral("create"))
            panel->openCreateForm();
        QTRY_VERIFY(current());
        if (publishing)
            QTRY_COMPARE(current()->text(), QStringLiteral("第1回"));
        current()->setFocus();
        QTRY_VERIFY(current()->hasFocus());
        QTest::keyClicks(current(), QStringLiteral("ab"));

        m_store->setLastError(makeAppError(std::runtime_error("x"), QStringLiteral("失敗")));
        QTRY_VERIFY(panel->errorCard());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClicks(focused, QStringLiteral("cd"));
        QVERIFY(current()->text().endsWith(QStringLiteral("abcd")));
    }

    void joinSendsTrimmedCode()
    {
        m_store->setShows({});
        auto panel = openPanel(std::nullopt);
        panel->openJoinForm();
        type(panel->joinField(), QStringLiteral("  abcd1234\t"));
        QVERIFY(panel->joinButton()->isEnabled());
        panel->joinButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !panel->isJoiningShow(); }));
        QCOMPARE(lastBody("POST", "/api/v1/shows/join").value(QStringLiteral("code")).toString(),
            QStringLiteral("abcd1234"));
        QCOMPARE(m_store->shows().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return panel->chips() != nullptr; }));
        panel->openJoinForm();
        QCOMPARE(panel->joinField()->text(), QString());
    }

    void failedJoinKeepsTheForm()
    {
        m_service.shows = {};
        auto panel = openPanel(std::nullopt);
        panel->openJoinForm();
        type(panel->joinField(), QStringLiteral("ZZZZ9999"));
        panel->joinButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return panel->errorCard() != nullptr; }));
        QVERIFY(panel->isJoiningShow());
        QCOMPARE(panel->joinField()->text(), QStringLiteral("ZZZZ9999"));
        auto* card = qobject_cast<AppErrorCard*>(panel->errorCard());
        QVERIFY(card);
    }

    void createSendsSlugAndAuthor()
    {
        auto panel = openPanel(pendingWith(QStringLiteral("/nowhere.wav")));
        panel->openCreateForm();
        type(panel->titleField(), QStringLiteral("夜の雑談"));
        type(panel->slugField(), QStringLiteral("ab"));
        QVERIFY(!panel->createButton()->isEnabled());
        type(panel->slugField(), QStringLiteral("  AbC　"));
        QVERIFY(panel->createButton()->isEnabled());
        panel->createButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !panel->isCreatingShow(); }));
        const QJsonObject body = lastBody("POST", "/api/v1/shows");
        QCOMPARE(body.value(QStringLiteral("slug")).toString(), QStringLiteral("abc"));
        QCOMPARE(body.value(QStringLiteral("author")).toString(), QStringLiteral("夜の雑談"));
        QVERIFY(panel->selectedShow());
        QCOMPARE(panel->selectedShow()->slug, QStringLiteral("abc"));
        // The fields keep the old texts for the next show.
        panel->openCreateForm();
        QCOMPARE(panel->titleField()->text(), QStringLiteral("夜の雑談"));
    }

    void tapWithoutEpisodeOpensDashboard()
    {
        auto panel = openPanel(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !panel->showRows().isEmpty(); }));
        panel->tapShow(m_store->shows().first());
        QVERIFY(panel->dashboard());
        QCOMPARE(panel->dashboardShow()->slug, m_store->shows().first().slug);
        panel->dashboard()->close();
        QVERIFY(QTest::qWaitFor([&] { return !panel->dashboardShow(); }));
        QVERIFY(!panel->selectedShow());
    }

    void copyFeed()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        HostingPanel::copyFeedURL(m_store->shows().first());
        QCOMPARE(QGuiApplication::clipboard()->text(), m_store->shows().first().feedURL);
        HostingPanel::copyAndOpen(QStringLiteral("https://feed.example/x.xml"), QUrl());
        QCOMPARE(
            QGuiApplication::clipboard()->text(), QStringLiteral("https://feed.example/x.xml"));
    }

    void tooLargeFileKeepsTheForm()
    {
        const QString path = m_files.filePath(QStringLiteral("big.wav"));
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(HostingStore::kMaxAudioBytes + 1)); // sparse: costs no disk
        big.close();
        auto panel = openPanel(pendingWith(path));
        QVERIFY(QTest::qWaitFor([&] { return panel->episodeTitle() == QStringLiteral("第1回"); }));
        QVERIFY(!panel->publishButton()->isEnabled());
        QVERIFY(panel->chooseShowHint());
        panel->tapShow(m_store->shows().first());
        QVERIFY(panel->publishButton()->isEnabled());
        panel->publishButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return panel->errorCard() != nullptr; }));
        QCOMPARE(
            m_store->lastError()->title, QStringLiteral("このファイルは大きすぎて公開できません"));
        QCOMPARE(panel->episodeTitleField()->text(), QStringLiteral("第1回"));
        QCOMPARE(panel->selectedShow()->slug, m_store->shows().first().slug);
        QVERIFY(panel->publishButton()->isEnabled());
        QVERIFY(server().requests().isEmpty() || !server().requests().last().path.contains("blob"));
    }

    void publishShowsProgressThenSuccess()
    {
        const QString path = m_files.filePath(QStringLiteral("episode.wav"));
        QFile wav(path);
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray(2 * 1024 * 1024, 'a'));
        wav.close();
        auto panel = openPanel(pendingWith(path));
        QVERIFY(QTest::qWaitFor([&] { return !panel->showRows().isEmpty(); }));
        panel->tapShow(m_store->shows().first());
        type(panel->episodeTitleField(), QStringLiteral("  "));
        QVERIFY(panel->publishButton()->isEnabled());
        QStringList phases;
        bool sawBar = false;
        connect(m_store.get(), &HostingStore::statusTextChanged, panel.get(),
            [&] { phases.append(m_store->statusText()); });
        connect(m_store.get(), &HostingStore::uploadProgressChanged, panel.get(), [&] {
            QCoreApplication::processEvents();
            sawBar = sawBar || (panel->uploadBar() && !panel->uploadBar()->isHidden());
        });
        panel->publishButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return panel->successScreen() != nullptr; }, 30000));
        QVERIFY(phases.contains(QStringLiteral("音声をアップロード中…")));
        QVERIFY(sawBar);
        QCOMPARE(lastBody("POST",
                     "/api/v1/shows/" + m_store->shows().first().slug.toUtf8() + "/episodes")
                     .value(QStringLiteral("title"))
                     .toString(),
            QStringLiteral("  "));
        QVERIFY(!panel->publishForm());
        QCOMPARE(panel->feedAddressLabel()->text(), *m_store->publishedFeedURL());
        QSignalSpy dismissed(panel.get(), &HostingPanel::dismissRequested);
        const QList<QPushButton*> buttons = panel->successScreen()->findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->text() == QStringLiteral("完了"))
                b->click();
        }
        QCOMPARE(dismissed.count(), 1);
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("errorTitle");
        QTest::newRow("page hands back a token") << "echo" << true << QString();
        QTest::newRow("callback with another state")
            << "wrong" << false << "サインインできませんでした";
        QTest::newRow("window closed") << "close" << false << QString();
    }

    void signInOutcomes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, signedIn);
        QFETCH(QString, errorTitle);
        m_store->signOut();
        if (mode == QStringLiteral("wrong"))
            m_service.callbackState = FakeHostingService::CallbackState::Wrong;
        if (mode == QStringLiteral("close")) {
            FakeHttpServer::Response page;
            page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            page.body = "<html><body>Apple ID</body></html>";
            server().route("GET", "/auth/authorize", page);
        }
        auto panel = openPanel(std::nullopt);
        panel->signInButton()->click();
        if (mode == QStringLiteral("close")) {
            QTRY_VERIFY_WITH_TIMEOUT(!server().requestsTo("/auth/authorize").isEmpty(), 60000);
            panel->signInCoordinator().session()->close();
            QTest::qWait(200);
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] { return panel->isSignedIn() || panel->errorCard() != nullptr; }, 60000));
        }
        QCOMPARE(panel->isSignedIn(), signedIn);
        QCOMPARE(m_store->lastError() ? m_store->lastError()->title : QString(), errorTitle);
        if (signedIn)
            QVERIFY(QTest::qWaitFor([&] { return !panel->showRows().isEmpty(); }));
        else
            QVERIFY(panel->signedOutCard());
    }

    // A show's name too long for its row ends in "…"; the rows keep to the sheet.
    void longShowTitles_data()
    {
        QTest::addColumn<QString>("title");
        testsupport::addLongNameRows();
    }

    void longShowTitles()
    {
        QFETCH(QString, title);
        QJsonObject show = m_service.shows.at(0).toObject();
        show.insert(QStringLiteral("title"), title);
        m_service.shows.replace(0, show);
        QVERIFY(testsupport::waitFor(m_store->refreshShows()));
        HostingPanel panel(pendingWith(QStringLiteral("/x.m4a")), false, m_store.get(), m_defaults);
        panel.resize(560, 680);
        panel.show();
        QTRY_COMPARE(panel.showRows().size(), 1);
        QWidget* row = panel.showRows().first();
        QTRY_VERIFY(row->isVisible());
        QVERIFY(row->mapTo(&panel, QPoint(row->width(), 0)).x() <= panel.width());
        QVERIFY(panel.publishButton());
        QVERIFY(panel.publishButton()->mapTo(&panel, QPoint(panel.publishButton()->width(), 0)).x()
            <= panel.width());
        bool shownShort = false;
        for (auto* label : row->findChildren<PhraseLabel*>()) {
            if (label->text() == title) {
                const QString shown = label->shownLines().value(0);
                shownShort = shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1));
            }
        }
        QVERIFY(shownShort);
    }

    // A long feed address keeps the success screen to the sheet's width: its texts, the
    // directory buttons and the address's copy button stay in reach.
    void longFeedAddressOnSuccess()
    {
        const QString feed = QStringLiteral("https://hosting.example.com/feed/")
            + QStringLiteral("a-rather-long-feed-id-").repeated(4) + QStringLiteral(".xml");
        QWidget sheet;
        auto* layout = new QVBoxLayout(&sheet);
        auto* success = new PublishSuccessView(feed, &sheet);
        layout->addWidget(success);
        sheet.resize(560, 680);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QToolButton* copy = nullptr;
        for (QToolButton* b : success->findChildren<QToolButton*>()) {
            if (b->isCheckable())
                b->click(); // unfolds the address
            if (b->text() == QStringLiteral("コピー"))
                copy = b;
        }
        QVERIFY(copy);
        QTRY_VERIFY(copy->isVisible());
        QVERIFY(copy->mapTo(&sheet, QPoint(copy->width(), 0)).x() <= 560);
        for (QWidget* card : success->findChildren<QWidget*>(QStringLiteral("directoryCard")))
            QVERIFY(card->mapTo(&sheet, QPoint(card->width(), 0)).x() <= 560);
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), feed);
    }

    void ownedStoreOnlyWithoutOne()
    {
        HostingPanel owned(pendingWith(QStringLiteral("/x.wav")), false, nullptr, m_defaults);
        QVERIFY(&owned.store() != m_store.get());
        QCOMPARE(owned.store().parent(), &owned);
        HostingPanel shared(std::nullopt, true, m_store.get(), m_defaults);
        QCOMPARE(&shared.store(), m_store.get());
    }
};

int main(int argc, char** argv)
{
    testsupport::prepareEnvironment();
    AppleWebSignInCoordinator::registerCallbackScheme();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    TestHostingPanel tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_HostingPanel.moc"
