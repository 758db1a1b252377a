/*
 * Runs one web sign-in at a time and delivers its identity token through a future. start() makes a
 * fresh state value, opens a dialog on the authorization address and waits for the callback
 * address, from which identityToken() takes the token once the state matches. Failures, including
 * a closed dialog, arrive as a WebSignInError in the same future. A finished dialog is only
 * hidden; the next start() or the destructor deletes it.
 */
#include "hosting/AppleWebSignInCoordinator.h"

#include "hosting/HostingAPI.h"
#include "hosting/WebAuthDialog.h"

#include "platform/AppPaths.h"

#include <QApplication>
#include <QPromise>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace
{

QString errorText(WebSignInError::Kind kind)
{
    switch (kind) {
    case WebSignInError::Kind::BadURL:
        return QStringLiteral("サインインのページのアドレスを作成できませんでした。");
    case WebSignInError::Kind::BadServerResponse:
        return QStringLiteral("サインインの応答を受け取れませんでした。");
    case WebSignInError::Kind::StateMismatch:
        return QStringLiteral("サインインの応答を確認できませんでした。もう一度お試しください。");
    case WebSignInError::Kind::Cancelled:
        return QStringLiteral("サインインがキャンセルされました。");
    }
    return QString();
}

int errorCode(WebSignInError::Kind kind)
{
    // BadServerResponse and StateMismatch share a code, so callers that need to tell them apart
    // must look at the kind.
    switch (kind) {
    case WebSignInError::Kind::BadURL:
        return -1000;
    case WebSignInError::Kind::BadServerResponse:
    case WebSignInError::Kind::StateMismatch:
        return -1011;
    case WebSignInError::Kind::Cancelled:
        return 1;
    }
    return 0;
}

// The first item named exactly name, keeping "name" (no value) apart from "name=".
std::optional<std::optional<QString>> queryItem(const QUrl& url, const QString& name)
{
    // Split while still encoded and decoded afterwards, so an escaped separator stays inside its
    // value: "a=1%262" is one item with the value "1&2". Only the first "=" divides, so "a=b=="
    // gives "b==".
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty() && !url.hasQuery())
        return std::nullopt;
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString itemName
            = QUrl::fromPercentEncoding((eq < 0 ? pair : pair.left(eq)).toUtf8());
        if (itemName != name)
            continue;
        // The outer optional says whether the item exists, the inner whether it has a value:
        // "state" gives an empty inner one, "state=" an empty string.
        if (eq < 0)
            return std::optional<QString>();
        return std::optional<QString>(QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return std::nullopt;
}

} // namespace

WebSignInError::WebSignInError(Kind kind)
    : QuiltraError(kind == Kind::Cancelled ? QStringLiteral("WebAuthenticationSession")
                                           : QStringLiteral("URLError"),
        errorCode(kind), errorText(kind))
    , m_kind(kind)
{
}

AppleWebSignInCoordinator::AppleWebSignInCoordinator(QObject* parent)
    : QObject(parent)
{
}

void AppleWebSignInCoordinator::registerCallbackScheme()
{
    WebAuthDialog::registerScheme(QString::fromLatin1(kCallbackScheme));
}

AppleWebSignInCoordinator::~AppleWebSignInCoordinator()
{
    // Deleting the dialog emits destroyed while this object can still receive it, so a pending
    // attempt ends as Cancelled and its future does not stay unfinished.
    delete m_session.data();
}

WebAuthDialog* AppleWebSignInCoordinator::session() const
{
    return m_session.data();
}

QUrl AppleWebSignInCoordinator::authorizationURL(
    const QUrl& endpoint, const QUrl& redirectURI, const QString& state)
{
    // Written by hand so that an empty value keeps its "=" ("scope=").
    const QList<QPair<const char*, QString>> items { { "response_type",
                                                         QStringLiteral("code id_token") },
        { "response_mode", QStringLiteral("fragment") },
        { "client_id", QString::fromLatin1(kClientId) },
        { "redirect_uri", redirectURI.toString(QUrl::FullyEncoded) }, { "scope", QString() },
        { "state", state } };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // The listed characters stay readable; others such as "&", "=" and the space are escaped,
        // so "code id_token" becomes "code%20id_token" and a value cannot break into a new item.
        query += QByteArray(name) + '=' + QUrl::toPercentEncoding(value, ":/?@!$'()*,;");
    }
    QUrl url = endpoint;
    // The query is already encoded; StrictMode takes it as written, without repairs.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString AppleWebSignInCoordinator::identityToken(const QUrl& callback, const QString& expectedState)
{
    const auto token = queryItem(callback, QStringLiteral("identityToken"));
    // A missing token and one without "=" are treated alike, and before the state is looked at.
    if (!token || !*token)
        throw WebSignInError(WebSignInError::Kind::BadServerResponse);
    // Only the attempt that was started here may complete: the state must come back.
    const auto state = queryItem(callback, QStringLiteral("state"));
    if (!state || !*state || **state != expectedState)
        throw WebSignInError(WebSignInError::Kind::StateMismatch);
    return **token;
}

QWidget* AppleWebSignInCoordinator::presentationAnchor()
{
    // The active window comes first. Otherwise a visible window is taken, but not a sign-in
    // dialog, since a new dialog would be deleted along with it. With neither, the dialog opens
    // without a parent.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible() && !qobject_cast<WebAuthDialog*>(w))
            return w;
    }
    return nullptr;
}

QFuture<QString> AppleWebSignInCoordinator::start()
{
    // A window made now would open inside the running one (the active window) and be
    // deleted with it: the running attempt's window comes forward instead.
    if (m_session && !m_attempt.isFinished()) {
        m_session->show();
        m_session->raise();
        m_session->activateWindow();
        // Both callers hold the same future and get the same outcome.
        return m_attempt;
    }

    // QPromise can be moved but not copied; sharing it lets the callback and cancel handlers below
    // both hold it.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    auto fail = [promise](WebSignInError::Kind kind) {
        promise->setException(std::make_exception_ptr(WebSignInError(kind)));
        promise->finish();
    };

    const QString state = AppPaths::newUuidString();
    QUrl url;
    // A failure here leaves url empty, so the check below reports it as BadURL through the future
    // and start() does not throw it.
    try {
        QUrl redirect = HostingAPI::baseURL();
        redirect.setPath(redirect.path() + QStringLiteral("/auth/apple/callback"));
        url = authorizationURL(HostingAPI::authorizeURL(), redirect, state);
    } catch (const QuiltraError&) {
    }
    if (!url.isValid() || url.isEmpty()) {
        fail(WebSignInError::Kind::BadURL);
        return future;
    }
    m_attempt = future;

    // The earlier dialog's handlers hold their own promise and flag, so its late destroyed signal
    // cannot end the new attempt.
    if (m_session)
        m_session->deleteLater();
    auto* dialog
        = new WebAuthDialog(url, QString::fromLatin1(kCallbackScheme), presentationAnchor());
    // Closing must not delete the dialog, as its lifetime is handled here.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_session = dialog;
    // Each path below ends the attempt exactly once.
    auto done = std::make_shared<bool>(false);
    connect(dialog, &WebAuthDialog::callbackReached, this,
        [promise, done, state, dialog](const QUrl& callback) {
            if (std::exchange(*done, true))
                return;
            try {
                promise->addResult(identityToken(callback, state));
            } catch (...) {
                // Whatever identityToken() throws becomes the future's exception.
                promise->setException(std::current_exception());
            }
            promise->finish();
            dialog->hide();
        });
    auto cancel = [done, fail] {
        if (!std::exchange(*done, true))
            fail(WebSignInError::Kind::Cancelled);
    };
    connect(dialog, &QDialog::rejected, this, cancel);
    // Covers a dialog deleted without being closed, for instance together with its parent window.
    connect(dialog, &QObject::destroyed, this, cancel);
    // Returns at once; the outcome comes through the signals above.
    dialog->open();
    return future;
}
