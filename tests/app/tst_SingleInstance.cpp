#include "support/TestMain.h"

#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void requestsFromTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList{"orvanta-studio"} << QStringList{"activate"};
        QTest::newRow("record") << QStringList{"orvanta-studio", "--start-recording"}
                                << QStringList{"activate", "start-recording"};
        QTest::newRow("both, unknown ignored")
            << QStringList{"orvanta-studio", "--open-library", "--bogus", "--start-recording"}
            << QStringList{"activate", "open-library", "start-recording"};
    }
    void requestsFromTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(SingleInstance::requestsFromArguments(arguments), expected);
    }

    void laterStartHandsItsRequestsOver()
    {
        const QString socket = m_dir.filePath("one.sock");
        SingleInstance first(socket);
        QVERIFY(!first.forwardToRunning({"activate"}, 200)); // nobody there yet
        QVERIFY(first.listen());
        QSignalSpy spy(&first, &SingleInstance::requestReceived);
        QFile::Permissions perms = QFile::permissions(socket);
        QVERIFY(!(perms & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));

        QLocalSocket client;
        client.connectToServer(socket);
        QVERIFY(client.waitForConnected(1000));
        client.write("activate\nstart-recording\nnonsense\n");
        client.flush();
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("start-recording"));
    }

    void overlongLinesAreRefused()
    {
        const QString socket = m_dir.filePath("two.sock");
        SingleInstance server(socket);
        QVERIFY(server.listen());
        QSignalSpy spy(&server, &SingleInstance::requestReceived);
        QLocalSocket client;
        client.connectToServer(socket);
        QVERIFY(client.waitForConnected(1000));
        client.write(QByteArray(5000, 'a') + "\nactivate\n");
        client.flush();
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(spy.count(), 0);
    }

    void twoRecordingRequestsInARowMakeOneProject()
    {
        // The real program, in a home of its own.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"/.config", "/.local/share", "/.cache", "/runtime", "/Documents"})
            QDir().mkpath(home.path() + sub);
        QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A returning user: no onboarding in the way.
        QFile settings(home.path() + "/.config/orvanta-studio/defaults.json");
        QDir().mkpath(home.path() + "/.config/orvanta-studio");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"didOnboard": true, "agreedTermsVersion": "2026-07-16", "whatsNewSeenBuild": 72})");
        settings.close();

        QProcess running;
        running.setProcessEnvironment(env);
        running.start(ORVANTA_STUDIO_BINARY, {});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + "/runtime/orvanta-studio.sock"), 10000);

        auto runSecond = [&](const QStringList& args) {
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(ORVANTA_STUDIO_BINARY, args);
            return second.waitForFinished(10000) && second.exitStatus() == QProcess::NormalExit
                && second.exitCode() == 0;
        };
        QVERIFY(runSecond({"--start-recording"}));
        QVERIFY(runSecond({"--start-recording"}));
        QVERIFY(runSecond({})); // raises the running window and leaves
        const QDir library(home.path() + "/Documents/Library");
        QTRY_COMPARE_WITH_TIMEOUT(library.entryList({"*.quiltra"}, QDir::Dirs).size(), 1, 10000);
        QTest::qWait(500);
        QCOMPARE(library.entryList({"*.quiltra"}, QDir::Dirs).size(), 1);
        QVERIFY(running.state() == QProcess::Running);
        running.terminate();
        if (!running.waitForFinished(5000))
            running.kill();
    }
};

QUILTRA_TEST_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
