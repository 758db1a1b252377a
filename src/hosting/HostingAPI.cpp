#include "hosting/HostingAPI.h"

#include "hosting/HostingTransport.h"

#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"
#include "platform/ServiceErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <cctype>
#include <cmath>

namespace HostingAPI
{

namespace
{

const QString kDomain = QStringLiteral("HostingAPI");

struct Settings {
    QUrl apiRoot;
    QUrl blobUploadURL;
    QUrl authorizeURL;
};

QUrl readURL(const Defaults& defaults, const char* key, const char* fallback)
{
    return QUrl(defaults.stringValue(QString::fromLatin1(key), QString::fromLatin1(fallback)),
        QUrl::StrictMode);
}

bool isUsable(const QUrl& url)
{
    return transport::isAllowedScheme(url) && url.userInfo().isEmpty() && !url.hasQuery()
        && !url.hasFragment();
}

// Read once for the life of the process; an unusable value stays an empty URL.
const Settings& settings()
{
    static const Settings s = [] {
        const Defaults defaults;
        Settings out;
        out.apiRoot = readURL(defaults, kAPIRootKey, "https://quiltra.velkmoor.com/api/v1");
        QString rootPath = out.apiRoot.path();
        while (rootPath.endsWith(QLatin1Char('/')))
            rootPath.chop(1);
        if (!isUsable(out.apiRoot) || !rootPath.endsWith(QLatin1String("/api/v1")))
            out.apiRoot = QUrl();
        else
            out.apiRoot.setPath(rootPath);
        out.blobUploadURL = readURL(defaults, kBlobUploadURLKey, "https://vercel.com/api/blob/");
        if (!isUsable(out.blobUploadURL))
            out.blobUploadURL = QUrl();
        out.authorizeURL
            = readURL(defaults, kAuthorizeURLKey, "https://appleid.apple.com/auth/authorize");
        if (!isUsable(out.authorizeURL))
            out.authorizeURL = QUrl();
        return out;
    }();
    return s;
}

QUrl require(const QUrl& url)
{
    if (url.isEmpty())
        throw QuiltraError(
            kDomain, 3, QStringLiteral("ホスティングサービスのアドレスの設定が正しくありません。"));
    return url;
}

// The JSON writer refuses what it cannot represent instead of writing null.
void checkFinite(const QJsonValue& value, const QString& key)
{
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw EncodingError(key);
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            checkFinite(v, key);
    } else if (value.isObject()) {
        const QJsonObject obj = value.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            checkFinite(it.value(), it.key());
    }
}

QFuture<transport::Incoming> sendJson(const QString& path, const QByteArray& method,
    const std::optional<QString>& token, const std::optional<QJsonObject>& body,
    Redirects redirects = Redirects::Default)
{
    transport::Outgoing out;
    try {
        out.request = transport::newRequest(endpoint(path));
        if (body) {
            checkFinite(*body, QString());
            out.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        }
    } catch (...) {
        return transport::failed<transport::Incoming>(std::current_exception());
    }
    out.method = method;
    if (redirects == Redirects::Refuse)
        out.allowRedirect = [](const QUrl&) { return false; };
    if (token)
        out.request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (body)
        out.request.setRawHeader("Content-Type", "application/json");
    return transport::send(std::move(out));
}

} // namespace

QUrl baseURL()
{
    return require(settings().apiRoot);
}

QUrl blobUploadURL()
{
    return require(settings().blobUploadURL);
}

QUrl authorizeURL()
{
    return require(settings().authorizeURL);
}

QUrl endpoint(const QString& path)
{
    QUrl url = baseURL();
    // A server that normalises paths would take "shows/x/episodes/.." for the show
    // itself, and an empty id for the collection: such a path is never sent.
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw QuiltraError(
                kDomain, 4, QStringLiteral("送信先のIDが正しくないため、送信しませんでした。"));
    }
    // Besides letters, digits and - . _ ~ these may stand in a path; "%" is kept so
    // that segments the caller encoded pass unchanged.
    static const QByteArray kept = "-._~!$&'()*+,;=:@/%";
    QByteArray encoded;
    for (const char c : path.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            encoded += c;
        else if (kept.contains(c))
            encoded += c;
        else
            encoded += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
    }
    url.setPath(url.path(QUrl::FullyEncoded) + QLatin1Char('/') + QString::fromLatin1(encoded),
        QUrl::TolerantMode);
    return url;
}

QString encodeSegment(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QFuture<QByteArray> request(const QString& path, const QByteArray& method,
    const std::optional<QString>& token, const std::optional<QJsonObject>& body,
    Redirects redirects)
{
    return sendJson(path, method, token, body, redirects)
        .then(QtFuture::Launch::Sync, [](const transport::Incoming& in) {
            if (!in.isHttp)
                throw HostingAPIError::invalidResponse();
            if (in.status < 200 || in.status > 299)
                throw HostingAPIError::http(in.status, errorMessage(in.body));
            return in.body;
        });
}

QFuture<Answer> requestWithStatus(const QString& path, const QByteArray& method,
    const std::optional<QString>& token, const std::optional<QJsonObject>& body)
{
    return sendJson(path, method, token, body)
        .then(QtFuture::Launch::Sync, [](const transport::Incoming& in) {
            if (!in.isHttp)
                throw HostingAPIError::invalidResponse();
            return Answer { in.body, in.status };
        });
}

QString errorMessage(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject top = doc.object();
        if (top.value(QLatin1String("message")).isString())
            return top.value(QLatin1String("message")).toString();
        const QJsonValue error = top.value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonObject inner = error.toObject();
            if (inner.value(QLatin1String("message")).isString())
                return inner.value(QLatin1String("message")).toString();
            if (inner.value(QLatin1String("code")).isString())
                return inner.value(QLatin1String("code")).toString();
        }
        if (error.isString())
            return error.toString();
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    return decoder.hasError() ? QString() : text;
}

std::optional<QString> loadSessionToken()
{
    try {
        return SecretStore::read(
            QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenAccount));
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

QFuture<std::optional<QString>> loadSessionTokenAsync()
{
    return SecretStore::readAsync(
        QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenAccount))
        .onFailed([](const QuiltraError& error) -> std::optional<QString> {
            if (SecretStore::isLocked(std::make_exception_ptr(error)))
                throw error;
            return std::nullopt;
        });
}

QFuture<void> storeSessionToken(const QString& token)
{
    return SecretStore::writeAsync(
        QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenAccount), token);
}

void saveSessionToken(const QString& token)
{
    deleteSessionToken();
    try {
        SecretStore::write(
            QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenAccount), token);
    } catch (const QuiltraError&) {
    }
}

void deleteSessionToken()
{
    try {
        SecretStore::remove(QString::fromLatin1(kTokenService), QString::fromLatin1(kTokenAccount));
    } catch (const QuiltraError&) {
    }
}

} // namespace HostingAPI
