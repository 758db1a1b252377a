#include "support/TestMain.h"

#include "app/DocumentController.h"
#include "app/SingleInstance.h"
#include "model/PodProject.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFuture>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QtConcurrent/QtConcurrentRun>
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
        QTest::newRow("packages, made absolute")
            << QStringList{"orvanta-studio", "show.quiltra", "file:///tmp/a%20b.quiltra"}
            << QStringList{"activate", "open " + QDir::current().absoluteFilePath("show.quiltra"),
                           "open /tmp/a b.quiltra"};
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

    void aStartIsToldWhetherThereIsAWindow_data()
    {
        QTest::addColumn<bool>("hasWindow");
        QTest::newRow("a window") << true;
        QTest::newRow("no window: the running one gives way") << false;
    }
    void aStartIsToldWhetherThereIsAWindow()
    {
        QFETCH(bool, hasWindow);
        const QString socket = m_dir.filePath(hasWindow ? "shown.sock" : "none.sock");
        SingleInstance running(socket);
        QVERIFY(running.listen());
        running.setHasWindow([=] { return hasWindow; });
        QSignalSpy requests(&running, &SingleInstance::requestReceived);
        QSignalSpy abandoned(&running, &SingleInstance::abandoned);
        const QString path = m_dir.filePath("長い名前のプロジェクト.quiltra");
        QFuture<bool> forwarded = QtConcurrent::run([=] {
            SingleInstance later(socket);
            return later.forwardToRunning({"activate", "open " + path}, 5000);
        });
        QTRY_VERIFY(forwarded.isFinished());
        QCOMPARE(forwarded.result(), hasWindow);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.at(1).at(0).toString(), "open " + path);
        QCOMPARE(abandoned.count(), hasWindow ? 0 : 1);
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
        QTemporaryDir home;
        const QProcessEnvironment env = programEnvironment(home.path());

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

    void twoStartsAtOnceLeaveOneProgram()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = programEnvironment(home.path());
        QProcess a, b;
        for (QProcess* p : {&a, &b})
            p->setProcessEnvironment(env);
        a.start(ORVANTA_STUDIO_BINARY, {});
        b.start(ORVANTA_STUDIO_BINARY, {});
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // One hands over to the other and leaves; the other runs on.
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20000);
        QProcess& left = a.state() == QProcess::NotRunning ? a : b;
        QProcess& stays = &left == &a ? b : a;
        QCOMPARE(left.exitStatus(), QProcess::NormalExit);
        QCOMPARE(left.exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(stays.state(), QProcess::Running);
        stays.terminate();
        if (!stays.waitForFinished(5000))
            stays.kill();
    }

    void aPackageGivenOnTheCommandLineOpens()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = programEnvironment(home.path());
        QTemporaryDir elsewhere;
        const QString first = makePackage(elsewhere.filePath("one.quiltra"));
        const QString second = makePackage(elsewhere.filePath("two.quiltra"));
        auto openIn = [&](const QString& package, const QProcess& program) {
            // The same file as in this process, under the program's own home.
            const QString mine = DocumentController::packageLockPath(package);
            QLockFile lock(home.path() + "/.local/share/orvanta-studio/"
                           + QDir(AppPaths::applicationDataFolder()).relativeFilePath(mine));
            qint64 pid = 0;
            QString host, app;
            return !lock.tryLock(0) && lock.getLockInfo(&pid, &host, &app) && pid == program.processId();
        };

        QProcess running;
        running.setProcessEnvironment(env);
        running.setWorkingDirectory(elsewhere.path());
        running.start(ORVANTA_STUDIO_BINARY, {"one.quiltra"}); // relative to where it starts
        QVERIFY(running.waitForStarted());
        // A whole program starting on a busy two-core machine: a generous bound.
        QTRY_VERIFY_WITH_TIMEOUT(openIn(first, running), 60000);

        QProcess later;
        later.setProcessEnvironment(env);
        later.start(ORVANTA_STUDIO_BINARY, {second});
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(openIn(second, running), 60000);
        running.terminate();
        if (!running.waitForFinished(5000))
            running.kill();
    }

    void helpPrintsTheOptions()
    {
        QProcess help;
        help.start(ORVANTA_STUDIO_BINARY, {"--help"});
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        for (const char* option : {"--start-recording", "--open-library", "--help", ".quiltra"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }

private:
    // The real program in a home of its own, as a returning user: no onboarding.
    static QProcessEnvironment programEnvironment(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"/.config/orvanta-studio", "/.local/share", "/.cache", "/runtime", "/Documents"})
            QDir().mkpath(home + sub);
        QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QFile settings(home + "/.config/orvanta-studio/defaults.json");
        if (settings.open(QIODevice::WriteOnly))
            settings.write(R"({"didOnboard": true, "agreedTermsVersion": "2026-07-16", "whatsNewSeenBuild": 72})");
        return env;
    }

    static QString makePackage(const QString& path)
    {
        QDir().mkpath(path + "/Audio");
        QFile json(path + "/project.json");
        if (json.open(QIODevice::WriteOnly))
            json.write(QJsonDocument(PodProject().toJson()).toJson());
        return path;
    }
};

QUILTRA_TEST_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
