/*
 * Builds the account, show, team, voice and template calls of the hosting service. Each call hands
 * a path, a verb and, where needed, a JSON body to request(), then attaches a continuation that
 * decodes the answer through the envelope helpers or drops it. An exception thrown in a
 * continuation becomes the failure of the returned future, so callers meet one error channel.
 * Templates also pass through a conversion between the stored form and the wire form, in both
 * directions. Publishing chains a template read and a template save, and the save starts only once
 * the read has decoded in full.
 */
#include "hosting/HostingAPIAccount.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingEnvelope.h"
#include "hosting/HostingTransport.h"

#include "model/Json.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace HostingAPI
{

namespace
{

using envelope::top;

// Where the stored form of a template counts its date from.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Base path of the calls about one show. The slug is encoded before anything is appended, so a
// slash inside it cannot add a path segment, while suffixes such as "/invites" keep theirs.
QString showPath(const QString& slug)
{
    return QStringLiteral("shows/") + encodeSegment(slug);
}

// For calls whose answer is not read, an empty body included.
QFuture<void> ignoreBody(QFuture<QByteArray> future)
{
    return future.then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

// Strict about the wrapper: a body that is not a JSON object, or one whose "show" is not an
// object, throws here. Callers that are lenient about a field inside the show still fail on this.
QJsonObject showIn(const QByteArray& body)
{
    return envelope::object(top(body), key("show"));
}

} // namespace

// Runs before a session exists, hence std::nullopt in place of the session token. The string
// returned is what the other calls take as their token.
QFuture<QString> signInWithApple(const QString& identityToken)
{
    // The identity token is the body: it goes to this address and nowhere else.
    return request(QStringLiteral("auth/apple"), "POST", std::nullopt,
        QJsonObject { { key("identityToken"), identityToken } }, Redirects::Refuse)
        .then(QtFuture::Launch::Sync,
            [](const QByteArray& body) { return envelope::string(top(body), key("token")); });
}

QFuture<QList<RemoteShowSummary>> fetchShows(const QString& token)
{
    return request(QStringLiteral("me"), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            // container() rejects a missing or scalar "shows" with invalidResponse; the elements
            // are left to decodeList. fetchUserInfo reads the same "me" answer but takes its
            // "user" key.
            const QJsonValue shows = envelope::container(top(body), key("shows"));
            return envelope::decodeList<RemoteShowSummary>(shows, key("shows"));
        });
}

QFuture<RemoteUserInfo> fetchUserInfo(const QString& token)
{
    return request(QStringLiteral("me"), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            const QJsonValue user = envelope::container(top(body), key("user"));
            return envelope::decode<RemoteUserInfo>(user, key("user"));
        });
}

QFuture<QString> createInvite(const QString& token, const QString& slug)
{
    return request(showPath(slug) + QStringLiteral("/invites"), "POST", token)
        .then(QtFuture::Launch::Sync,
            [](const QByteArray& body) { return envelope::string(top(body), key("code")); });
}

QFuture<RemoteShowSummary> joinShow(const QString& token, const QString& inviteCode)
{
    return request(
        QStringLiteral("shows/join"), "POST", token, QJsonObject { { key("code"), inviteCode } })
        .then(QtFuture::Launch::Sync,
            [](const QByteArray& body) { return RemoteShowSummary::fromJson(showIn(body)); });
}

QFuture<QStringList> fetchShowTeam(const QString& token, const QString& slug)
{
    return request(showPath(slug), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            // A missing key yields an undefined value, which is not an array, so it takes the same
            // empty result as a value of the wrong type.
            const QJsonValue members = showIn(body).value(key("members"));
            QStringList out;
            if (!members.isArray())
                return out;
            for (const QJsonValue& m : members.toArray()) {
                // One element of another type discards the ids already collected: ["a", 5, "b"]
                // gives an empty list, not "a" alone, so a partial team is never returned.
                if (!m.isString())
                    return QStringList();
                out.append(m.toString());
            }
            return out;
        });
}

QFuture<void> removeMember(const QString& token, const QString& slug, const QString& memberId)
{
    return ignoreBody(request(
        showPath(slug) + QStringLiteral("/members/") + encodeSegment(memberId), "DELETE", token));
}

QFuture<void> setRadioZorvaiOptIn(const QString& token, const QString& slug, bool on)
{
    return ignoreBody(
        request(showPath(slug), "PATCH", token, QJsonObject { { key("radioZorvaiOptIn"), on } }));
}

// Requests the same address as fetchShowTeam and fetchEpisodes; the three differ only in which
// part of the "show" object they decode.
QFuture<RemoteShowDetail> fetchShowDetail(const QString& token, const QString& slug)
{
    return request(showPath(slug), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            const QJsonValue show = envelope::container(top(body), key("show"));
            return envelope::decode<RemoteShowDetail>(show, key("show"));
        });
}

QFuture<QList<RemoteEpisode>> fetchEpisodes(const QString& token, const QString& slug)
{
    return request(showPath(slug), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            const QJsonObject show = showIn(body);
            // Tests presence only. A missing key must fail rather than look like a show without
            // episodes, while a key that is present goes on to decodeList whatever its value.
            if (!show.contains(key("episodes")))
                throw HostingAPIError::invalidResponse();
            return envelope::decodeList<RemoteEpisode>(
                show.value(key("episodes")), key("episodes"));
        });
}

QFuture<void> deleteEpisode(const QString& token, const QString& slug, const QString& episodeId)
{
    return ignoreBody(request(
        showPath(slug) + QStringLiteral("/episodes/") + encodeSegment(episodeId), "DELETE", token));
}

QFuture<RemoteShowSummary> importShow(
    const QString& token, const QString& rssURL, const QString& slug)
{
    return request(QStringLiteral("shows/import"), "POST", token,
        QJsonObject { { key("rssURL"), rssURL }, { key("slug"), slug } })
        .then(QtFuture::Launch::Sync,
            [](const QByteArray& body) { return RemoteShowSummary::fromJson(showIn(body)); });
}

// Hands the objects over undecoded, so keys unknown to this program are still there when a caller
// passes the same objects to saveVoices.
QFuture<QList<QJsonObject>> fetchVoiceObjects(const QString& token)
{
    return request(QStringLiteral("me/voices"), "GET", token)
        .then(QtFuture::Launch::Sync,
            [](const QByteArray& body) { return envelope::objects(top(body), key("voices")); });
}

QFuture<void> saveVoices(const QString& token, const QList<QJsonObject>& voices)
{
    // An empty list is sent as an empty "voices" array, not skipped, because the list sent
    // replaces the user's voices.
    QJsonArray array;
    for (const QJsonObject& v : voices)
        array.append(v);
    return ignoreBody(request(
        QStringLiteral("me/voices"), "PUT", token, QJsonObject { { key("voices"), array } }));
}

QJsonObject showTemplateToWire(const ShowTemplate& showTemplate)
{
    // toJson() supplies the other fields; the insert below replaces its "createdAt" with text.
    // Converting to UTC makes that text end in Z, and fractions are dropped: 12:30:45.678 at
    // +02:00 becomes 10:30:45Z. A template that goes out and comes back therefore keeps its date
    // only to the second.
    QJsonObject obj = showTemplate.toJson();
    const QDateTime utc = showTemplate.createdAt.toUTC();
    obj.insert(key("createdAt"), utc.addMSecs(-utc.time().msec()).toString(Qt::ISODate));
    return obj;
}

ShowTemplate showTemplateFromWire(const QJsonObject& obj)
{
    // Internet date-time without fractional seconds, as the service writes it.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    const QString text = json::requireString(obj, key("createdAt"));
    const QDateTime createdAt = QDateTime::fromString(text, Qt::ISODate);
    // Both tests are needed. The pattern turns away forms the Qt parser may accept, such as a date
    // without a time, and isValid() catches text of the right shape that names no real date, such
    // as month 13.
    if (!form.match(text).hasMatch() || !createdAt.isValid())
        throw DecodingError(key("createdAt"), QStringLiteral("not an ISO-8601 date"));
    QJsonObject stored = obj;
    // ShowTemplate::fromJson expects the stored form, so the text is swapped for seconds since the
    // reference date. 2001-01-02T00:00:00Z becomes 86400, and 2001-01-01T02:00:00+02:00 becomes 0
    // since secsTo() honours the offset; earlier dates are negative.
    stored.insert(key("createdAt"), double(kReferenceDate.secsTo(createdAt)));
    return ShowTemplate::fromJson(stored);
}

QFuture<QList<ShowTemplate>> fetchShowTemplates(const QString& token, const QString& slug)
{
    return request(showPath(slug) + QStringLiteral("/templates"), "GET", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            QList<ShowTemplate> out;
            // One template that does not decode fails the whole read. Skipping it would let
            // publishShowTemplates write back a list without it and so remove it from the show.
            for (const QJsonObject& obj : envelope::objects(top(body), key("templates")))
                out.append(showTemplateFromWire(obj));
            return out;
        });
}

QFuture<void> saveShowTemplates(
    const QString& token, const QString& slug, const QList<ShowTemplate>& templates)
{
    QJsonArray array;
    // Anything thrown while the array is built is returned as a failed future, so callers need no
    // try block of their own around the call.
    try {
        for (const ShowTemplate& t : templates)
            array.append(showTemplateToWire(t));
    } catch (...) {
        return transport::failed<void>(std::current_exception());
    }
    return ignoreBody(request(showPath(slug) + QStringLiteral("/templates"), "PUT", token,
        QJsonObject { { key("templates"), array } }));
}

QFuture<TemplatePublishCounts> publishShowTemplates(
    const QString& token, const QString& slug, const QList<ShowTemplate>& local)
{
    // The continuation runs after this function has returned, so it captures token, slug and local
    // by value. It returns a future itself, and unwrap() flattens the two into one that finishes
    // with the save.
    return fetchShowTemplates(token, slug)
        .then(QtFuture::Launch::Sync,
            [token, slug, local](QList<ShowTemplate> list) {
                QSet<QString> onShow;
                for (const ShowTemplate& t : list)
                    onShow.insert(t.id);
                TemplatePublishCounts counts;
                // With A and B on the show and B and C local, the list sent is A, B, C, with added
                // 1 and sent 3. For an id on both sides the show's version stays and the local one
                // is passed over. The list is saved even when nothing was added.
                for (const ShowTemplate& t : local) {
                    if (onShow.contains(t.id))
                        continue;
                    list.append(t);
                    ++counts.added;
                }
                counts.sent = int(list.size());
                // The counts are delivered only after the save succeeds; a failed save skips this
                // continuation and its error reaches the caller.
                return saveShowTemplates(token, slug, list).then(QtFuture::Launch::Sync, [counts] {
                    return counts;
                });
            })
        .unwrap();
}

} // namespace HostingAPI
