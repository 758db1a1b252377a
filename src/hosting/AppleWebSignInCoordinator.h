#pragma once

#include "platform/QuiltraError.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWidget;
class WebAuthDialog;

// Why a web sign-in ended without a token. Cancelled (the user closed the window) is
// told apart so callers can stay silent about it.
class WebSignInError : public QuiltraError
{
public:
    enum class Kind {
        BadURL, // the authorization address could not be formed (-1000)
        BadServerResponse, // no usable "identityToken" in the callback (-1011)
        StateMismatch, // the callback's "state" is not the one sent (-1011)
        Cancelled, // the user closed the sign-in window (1)
    };
    explicit WebSignInError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Runs Sign in with Apple in an embedded browser window and yields the identity token
// that the hosting service's callback page returns through a "quiltra:" address. The
// callback is taken only from its own window and only with the state it sent. One
// attempt at a time; lives on the main thread.
class AppleWebSignInCoordinator final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kClientId = "com.velkmoor.Quiltra.web";
    static constexpr const char* kCallbackScheme = "quiltra";

    explicit AppleWebSignInCoordinator(QObject* parent = nullptr);
    ~AppleWebSignInCoordinator() override;

    // Registers the callback scheme with the web engine. The engine takes schemes only
    // before it starts: main() calls this before the application object exists.
    static void registerCallbackScheme();

    // One complete attempt; fails with WebSignInError. Starting again while an attempt
    // runs brings its window to the front and returns that attempt's future.
    QFuture<QString> start();

    // The window of the most recent start, while it exists.
    WebAuthDialog* session() const;

    // The authorization address with its six query items in order.
    static QUrl authorizationURL(
        const QUrl& endpoint, const QUrl& redirectURI, const QString& state);
    // The identity token in a callback address; throws WebSignInError.
    static QString identityToken(const QUrl& callback, const QString& expectedState);
    // The key window, else the first window, else none (the sign-in window then stands
    // alone).
    static QWidget* presentationAnchor();

private:
    QPointer<WebAuthDialog> m_session;
    QFuture<QString> m_attempt; // of the most recent start
};
