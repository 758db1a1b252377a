#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Defaults;
class QLabel;
class QLineEdit;
class QPushButton;

// One local server's settings in the connection settings: its address, model name and
// API key, with "接続テスト" that asks the server what is typed and says what it found.
// The address is saved only when it is allowed; the key goes to the keyring. Main
// thread; the test runs on a worker.
class EndpointSettingsPanel final : public QWidget
{
    Q_OBJECT
public:
    struct Kind {
        QString title; // "この端末の音声認識サーバー"
        QString explanation;
        QString endpointKey; // "localSpeechEndpoint"
        QString modelKey; // "localSpeechModel"
        QString placeholder; // an example address
        // A check of what the server answers beyond its model list (on a worker); the
        // sentence it found, or a QuiltraError. Unset: the model list is the test.
        std::function<QString(const QUrl& base, const QString& model, const QString& apiKey)>
            answerCheck;
    };

    EndpointSettingsPanel(Kind kind, Defaults& defaults, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* modelField() const { return m_model; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    QPushButton* testButton() const { return m_test; }
    // What the last test (or the address rule) says, as shown.
    QString resultText() const;
    bool isTesting() const { return m_testing; }
    // Whether what is typed can be saved (an allowed or empty address).
    bool canSave() const;
    // Writes what is typed to the settings and the keyring; false (with the reason
    // shown) when the key could not be kept.
    bool save();

Q_SIGNALS:
    void validityChanged();
    void testFinished(bool ok);

private:
    void refreshAddressRule();
    void runTest();
    void showResult(bool ok, const QString& text);

    Kind m_kind;
    Defaults& m_defaults;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QPushButton* m_forgetKey = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
    bool m_testing = false;
    bool m_forgetStoredKey = false;
};
