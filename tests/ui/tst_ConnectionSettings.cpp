#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "platform/LocalEndpoint.h"
#include "platform/speech/SpeechEndpoint.h"
#include "support/FakeLanguageModelServer.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/TestMain.h"
#include "ui/settings/ConnectionSettingsDialog.h"
#include "ui/settings/EndpointSettingsPanel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

namespace
{

// Pictures for a person to look at.
void saveShot(QWidget& view, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(200); // the result's lines laid out
    if (!dir.isEmpty())
        view.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Settings {
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    ConnectionSettingsDialog dialog { defaults };

    Settings()
    {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // Presses 接続テスト on a panel and waits for its verdict.
    bool test(EndpointSettingsPanel* panel, bool* ok)
    {
        QSignalSpy finished(panel, &EndpointSettingsPanel::testFinished);
        panel->testButton()->click();
        if (!finished.wait(60000))
            return false;
        *ok = finished.first().first().toBool();
        return true;
    }
};

} // namespace

class ConnectionSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { LocalEndpoint::storeApiKey(SpeechEndpoint::kEndpointKey, QString()); }

    void testFindsARecogniserAndSaves()
    {
        Settings s;
        FakeSpeechEndpoint fake;
        EndpointSettingsPanel* speech = s.dialog.speechPanel();
        speech->addressField()->setText(fake.baseUrl());
        bool ok = false;
        QVERIFY(s.test(speech, &ok));
        QVERIFY2(ok, qPrintable(speech->resultText()));
        QVERIFY(speech->resultText().contains(QStringLiteral("接続できました")));
        QVERIFY(speech->resultText().contains(QStringLiteral("モデル: whisper-large-v3")));
        QVERIFY(speech->resultText().contains(QStringLiteral("verbose_json")));
        // The test asks what a transcription needs: one upload, as every run sends it.
        QCOMPARE(fake.uploads().size(), 1);
        QCOMPARE(fake.requestFaults(fake.uploads().first(), QStringLiteral("ja")), QStringList());
        saveShot(s.dialog, QStringLiteral("connection-test-ok"));

        // Nothing is kept until saved.
        QVERIFY(!s.defaults.contains(SpeechEndpoint::kEndpointKey));
        s.dialog.saveButton()->click();
        QCOMPARE(s.defaults.stringValue(SpeechEndpoint::kEndpointKey), fake.baseUrl());
    }

    void testSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("nothing listening") << QStringLiteral("closed")
                                           << QStringList { QStringLiteral("が応答しませんでした"),
                                                  QStringLiteral("サーバーが起動しているか") };
        QTest::newRow("API key required")
            << QStringLiteral("key")
            << QStringList { QStringLiteral("HTTP 401"), QStringLiteral("Invalid API key"),
                   QStringLiteral("API キーを確認") };
        QTest::newRow("answers json, not verbose_json")
            << QStringLiteral("json")
            << QStringList { QStringLiteral("接続できました"),
                   QStringLiteral("response_format=verbose_json") };
        QTest::newRow("HTTP 500 with a message")
            << QStringLiteral("500")
            << QStringList { QStringLiteral("HTTP 500"), QStringLiteral("model not loaded"),
                   QStringLiteral("サーバーのログ") };
    }
    void testSaysWhatFailed()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, parts);
        Settings s;
        FakeSpeechEndpoint fake;
        if (server == QStringLiteral("key"))
            fake.requiredKey = QStringLiteral("k");
        fake.answer = [server](const FakeSpeechEndpoint::Upload&, const QJsonObject& heard) {
            if (server == QStringLiteral("json"))
                return FakeHttpServer::Response::json(200, R"({"text":""})");
            if (server == QStringLiteral("500"))
                return FakeHttpServer::Response::json(
                    500, R"({"error":{"message":"model not loaded"}})");
            return FakeHttpServer::Response::json(200, QJsonDocument(heard).toJson());
        };
        EndpointSettingsPanel* speech = s.dialog.speechPanel();
        speech->addressField()->setText(server == QStringLiteral("closed")
                ? QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort())
                : fake.baseUrl());
        bool ok = true;
        QVERIFY(s.test(speech, &ok));
        QVERIFY(!ok);
        for (const QString& part : parts)
            QVERIFY2(speech->resultText().contains(part), qPrintable(speech->resultText()));
    }

    void aRefusedAddressSaysWhyAndIsNotSaved()
    {
        Settings s;
        EndpointSettingsPanel* speech = s.dialog.speechPanel();
        speech->addressField()->setText(QStringLiteral("http://192.168.1.20:8000/v1"));
        QVERIFY(speech->resultText().contains(QStringLiteral("https")));
        QVERIFY(!speech->testButton()->isEnabled());
        QVERIFY(!s.dialog.saveButton()->isEnabled());
        saveShot(s.dialog, QStringLiteral("connection-refused-address"));
        speech->addressField()->setText(QStringLiteral("https://asr.example.org/v1"));
        QVERIFY(s.dialog.saveButton()->isEnabled());
    }

    void theKeyGoesToTheKeyringAndIsSent()
    {
        Settings s;
        FakeSpeechEndpoint fake;
        fake.requiredKey = QStringLiteral("s3cret-Key");
        EndpointSettingsPanel* speech = s.dialog.speechPanel();
        speech->addressField()->setText(fake.baseUrl());
        speech->modelField()->setText(QStringLiteral("large-v3"));
        speech->apiKeyField()->setText(fake.requiredKey);
        bool ok = false;
        QVERIFY(s.test(speech, &ok));
        QVERIFY2(ok, qPrintable(speech->resultText()));
        QVERIFY(speech->resultText().contains(QStringLiteral("「large-v3」は一覧にありません")));
        s.dialog.saveButton()->click();

        // Never in the settings file; in the keyring, and sent by the endpoint.
        QFile file(s.defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3cret"));
        QCOMPARE(LocalEndpoint::storedApiKey(SpeechEndpoint::kEndpointKey), fake.requiredKey);
        SpeechEndpoint endpoint(s.defaults);
        QVERIFY(QTest::qWaitFor([&] { return !endpoint.isProbing(); }, 20000));
        QVERIFY(endpoint.server());
        QCOMPARE(endpoint.server()->model, QStringLiteral("large-v3"));

        // Removing it removes it from the keyring; the server then refuses.
        ConnectionSettingsDialog again(s.defaults);
        for (QPushButton* b : again.speechPanel()->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("キーを削除"))
                b->click();
        }
        again.saveButton()->click();
        QCOMPARE(LocalEndpoint::storedApiKey(SpeechEndpoint::kEndpointKey), QString());
        QVERIFY(
            QTest::qWaitFor([&] { return !endpoint.isProbing() && !endpoint.server(); }, 20000));
        QCOMPARE(endpoint.lastProbe().status, 401);
    }

    void theLanguageModelIsTestedByItsList()
    {
        Settings s;
        FakeLanguageModelServer fake;
        EndpointSettingsPanel* model = s.dialog.modelPanel();
        model->addressField()->setText(fake.baseUrl());
        bool ok = false;
        QVERIFY(s.test(model, &ok));
        QVERIFY2(ok, qPrintable(model->resultText()));
        QVERIFY(model->resultText().contains(fake.model));
        s.dialog.saveButton()->click();
        QCOMPARE(s.defaults.stringValue(LanguageModel::kEndpointKey), fake.baseUrl());
    }
};

QUILTRA_TEST_MAIN(ConnectionSettingsTest)
#include "tst_ConnectionSettings.moc"
