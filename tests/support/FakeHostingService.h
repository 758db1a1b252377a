#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class Defaults;

// A stand-in for the hosting service, its blob store and the sign-in pages, on one
// FakeHttpServer (127.0.0.1). Every route of the client is answered from a small
// in-memory state that tests may change; server().route(...) answers a path with a
// fixed response instead, and server().requests() is the log.
//
//   API root            <base>/api/v1     (auth/apple, me, me/voices, shows/…, upload,
//                                          ai/…, live/…, auth/apple/callback page)
//   blob upload         <base>/api/blob/?pathname=…
//   authorize page      <base>/auth/authorize  (redirects to redirect_uri with the
//                                               identity token and state in the fragment)
//   generated audio     <base>/files/<name>
//
// Authenticated routes answer 401 {"message":"Unauthorized"} unless the request
// carries "Authorization: Bearer <sessionToken>".
class FakeHostingService final : public QObject
{
    Q_OBJECT
public:
    // What the callback page hands back through the "quiltra:" address.
    enum class CallbackState { Echo, Wrong, Missing };

    explicit FakeHostingService(QObject* parent = nullptr);

    FakeHttpServer& server() { return m_server; }

    QString apiRoot() const; // "http://127.0.0.1:<port>/api/v1"
    QString blobUploadURL() const; // "http://127.0.0.1:<port>/api/blob/"
    QString authorizeURL() const; // "http://127.0.0.1:<port>/auth/authorize"
    // Back to the initial state below, with an empty request log and without the
    // fixed routes set through server().route(...).
    void reset();

    // Writes the three settings the client reads; call before its first request.
    void configure(Defaults& defaults) const;

    // State the routes answer from.
    QString sessionToken; // "session-token-1"
    QString identityToken; // "apple-identity-token", put in the fragment by the authorize page
    CallbackState callbackState = CallbackState::Echo;
    QJsonObject user;
    QJsonArray shows; // RemoteShowSummary objects
    QMap<QString, QJsonObject> showDetail; // slug → detail object (with members, episodes)
    QJsonArray voices;
    QMap<QString, QJsonArray> templates; // slug → templates
    QJsonObject broadcaster;
    QJsonArray slots;
    QJsonArray reservations;
    QMap<QString, QByteArray> files; // name → bytes under /files/
    int clientTokensIssued = 0;

    struct StoredBlob {
        QString pathname;
        QByteArray contentType;
        QByteArray body;
    };
    QList<StoredBlob> blobs;

private:
    FakeHttpServer::Response answer(const FakeHttpServer::Request& request);
    FakeHttpServer::Response api(const FakeHttpServer::Request& request, const QString& path);
    FakeHttpServer::Response show(const FakeHttpServer::Request& request, const QStringList& parts);
    FakeHttpServer::Response live(const FakeHttpServer::Request& request, const QStringList& parts);
    FakeHttpServer::Response blob(const FakeHttpServer::Request& request);
    FakeHttpServer::Response signInPage(const FakeHttpServer::Request& request, bool callback);

    FakeHttpServer m_server;
};
