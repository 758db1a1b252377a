#include "hosting/HostingAPI.h"
#include "hosting/HostingPanel.h"
#include "hosting/HostingStore.h"
#include "hosting/PublishCoordinator.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

// A publish started in a sheet runs to its end when the sheet is closed: the
// episode is created once, and the end is reported when no sheet shows it.
class TestPublishCoordinator : public QObject
{
    Q_OBJECT
    struct Notice {
        QString title;
        QString body;
    };

    FakeHostingService m_service;
    Defaults m_defaults;
    QTemporaryDir m_files;
    QWidget m_window;

    FakeHttpServer& server() { return m_service.server(); }

    PendingEpisode episode(const QString& name)
    {
        PendingEpisode p;
        p.audioFilePath = m_files.filePath(name);
        QFile file(p.audioFilePath);
        [&] {
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(24 * 1024 * 1024)); // sparse; long enough to see progress
        }();
        p.suggestedTitle = QStringLiteral("第7回 ひみつの回");
        p.durationSec = 600;
        return p;
    }

    // The sheet over the window, with the show chosen and the publish button ready.
    HostingPanel* openSheet(PublishCoordinator& publisher, const std::optional<PendingEpisode>& p,
        QPointer<QDialog>& sheet)
    {
        sheet = HostingPanel::present(p, publisher, m_defaults, &m_window);
        auto* panel = sheet->findChild<HostingPanel*>();
        // Nothing when the show list never comes: the caller fails instead of reading it.
        if (!panel || !QTest::qWaitFor([&] { return panel->store().shows().size() == 1; }))
            return nullptr;
        return panel;
    }

    int episodeRequests()
    {
        return int(m_service.server().requestsTo("/api/v1/shows/my-show/episodes").size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_service.configure(m_defaults);
        m_window.resize(800, 700);
        m_window.show();
    }

    void init()
    {
        m_service.reset();
        server().keepBodiesUpTo(1 << 16);
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
    }

    void closedMidPublish_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("fails");
        QTest::newRow("during the upload") << "upload" << false;
        QTest::newRow("while the record is sent") << "record" << false;
        QTest::newRow("while the list refreshes") << "finish" << false;
        QTest::newRow("upload refused after closing") << "upload" << true;
    }
    void closedMidPublish()
    {
        QFETCH(QString, step);
        QFETCH(bool, fails);
        PublishCoordinator publisher(m_defaults);
        QList<Notice> notices;
        publisher.setNotify([&](const QString& title, const QString& body) {
            notices.append({ title, body });
        });
        const PendingEpisode p = episode(QStringLiteral("ep7.m4a"));
        QPointer<QDialog> sheet;
        HostingPanel* panel = openSheet(publisher, p, sheet);
        QVERIFY(panel);
        panel->tapShow(panel->store().shows().first());
        QVERIFY(QTest::qWaitFor([&] { return panel->publishButton()->isEnabled(); }));

        if (fails)
            server().route("PUT", "/api/blob/",
                FakeHttpServer::Response::json(503, R"({"message":"blob store down"})"));
        HostingStore& store = publisher.store();
        auto closeSheet = [&] {
            if (sheet)
                sheet->close();
        };
        if (step == QLatin1String("upload")) {
            connect(&store, &HostingStore::uploadProgressChanged, sheet, [&] {
                if (store.uploadProgress().value_or(0) > 0.1)
                    closeSheet();
            });
        } else if (step == QLatin1String("record")) {
            connect(&store, &HostingStore::statusTextChanged, sheet, [&] {
                if (store.statusText() == QStringLiteral("エピソードを公開中…"))
                    closeSheet();
            });
        } else {
            connect(&store, &HostingStore::publishedFeedURLChanged, sheet, [&] {
                if (store.publishedFeedURL())
                    closeSheet();
            });
        }
        panel->publishButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return sheet.isNull(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return !store.isBusy(); }, 60000));
        QCOMPARE(notices.size(), 1);
        if (fails) {
            QCOMPARE(episodeRequests(), 0);
            QCOMPARE(notices.first().title, QStringLiteral("エピソードを公開できませんでした"));
            QVERIFY(notices.first().body.startsWith(QStringLiteral("「第7回 ひみつの回」: ")));
            return;
        }
        QCOMPARE(episodeRequests(), 1);
        QCOMPARE(store.publishedFeedURL(),
            std::optional<QString>(QStringLiteral("https://feeds.example.com/my-show.xml")));
        QCOMPARE(notices.first().title, QStringLiteral("エピソードを公開しました"));
        QCOMPARE(notices.first().body,
            QStringLiteral("「第7回 ひみつの回」を「わたしの番組」に公開しました。"));

        // Opened again for the same episode: the success screen; for another: the form.
        HostingPanel* again = openSheet(publisher, p, sheet);
        QVERIFY(again);
        QVERIFY(again->successScreen());
        sheet->close();
        again = openSheet(publisher, episode(QStringLiteral("ep8.m4a")), sheet);
        QVERIFY(again);
        QVERIFY(!again->successScreen());
        QVERIFY(again->publishForm());
        sheet->close();
        QCOMPARE(episodeRequests(), 1);
    }

    // A sheet opened while a publish runs shows its progress, and the end is shown
    // there instead of a notice.
    void reopenedSheetShowsTheRunningPublish()
    {
        PublishCoordinator publisher(m_defaults);
        QList<Notice> notices;
        publisher.setNotify([&](const QString& title, const QString& body) {
            notices.append({ title, body });
        });
        server().route("POST", "/api/v1/shows/my-show/episodes", FakeHttpServer::Response::none());
        QPointer<QDialog> sheet;
        HostingPanel* panel = openSheet(publisher, episode(QStringLiteral("ep9.m4a")), sheet);
        QVERIFY(panel);
        panel->tapShow(panel->store().shows().first());
        QVERIFY(QTest::qWaitFor([&] { return panel->publishButton()->isEnabled(); }));
        panel->publishButton()->click();
        HostingStore& store = publisher.store();
        QVERIFY(QTest::qWaitFor([&] { return episodeRequests() == 1; }, 60000));
        sheet->close();
        QVERIFY(QTest::qWaitFor([&] { return sheet.isNull(); }));

        // From the editor's "番組管理" entry, without an episode of its own.
        panel = openSheet(publisher, std::nullopt, sheet);
        QVERIFY(panel);
        QVERIFY(panel->publishForm());
        QVERIFY(!panel->publishButton()->isEnabled());
        QCOMPARE(panel->progressText()->text(), QStringLiteral("エピソードを公開中…"));
        QVERIFY(panel->uploadBar()->isVisible());

        // The held request ends (a retry on a new connection is refused as well).
        server().route("POST", "/api/v1/shows/my-show/episodes",
            FakeHttpServer::Response::json(500, R"({"message":"down"})"));
        server().closeConnections();
        QVERIFY(QTest::qWaitFor([&] { return !store.isBusy(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return panel->errorCard() != nullptr; }));
        QVERIFY(notices.isEmpty());
        sheet->close();
    }
};

QUILTRA_TEST_MAIN(TestPublishCoordinator)
#include "tst_PublishCoordinator.moc"
