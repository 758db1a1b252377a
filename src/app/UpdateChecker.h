#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class Defaults;
class QNetworkAccessManager;

// Asks the update feed (setting "updateFeedURL": https, or http on loopback)
// whether a newer build exists. The feed is a small JSON object
// {"build": 73, "version": "1.5", "pageURL": "https://…"}; nothing is ever
// downloaded or run: a newer build only yields the page to open. Main thread.
class UpdateChecker final : public QObject {
    Q_OBJECT
public:
    static inline const QString kFeedKey = QStringLiteral("updateFeedURL");

    struct Result {
        enum class Kind { upToDate, available, failed };
        Kind kind = Kind::failed;
        QString version;   // of the newer build
        qint64 build = 0;
        QUrl pageURL;      // https only; empty when the feed gave none or an unsafe one
        QString message;   // Japanese, for the alert
    };

    UpdateChecker(Defaults& defaults, qint64 currentBuild, QObject* parent = nullptr);

    // Starts one check; the answer comes through finished. A check already
    // running is not started again.
    void checkForUpdates();
    bool isChecking() const { return m_checking; }

    // The feed address when the setting holds an acceptable one.
    static std::optional<QUrl> feedURL(const Defaults& defaults);
    static Result interpret(const QByteArray& body, qint64 currentBuild);

Q_SIGNALS:
    void finished(const UpdateChecker::Result& result);

private:
    Defaults& m_defaults;
    qint64 m_currentBuild;
    QNetworkAccessManager* m_network = nullptr;
    bool m_checking = false;
};
Q_DECLARE_METATYPE(UpdateChecker::Result)
