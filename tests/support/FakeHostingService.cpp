/*
 * Answers hosting API calls, blob uploads, sign-in pages and file downloads from in-memory state,
 * so client code can be tested over HTTP against a local server. Requests reach answer() through
 * the server's fallback; it picks a handler by path, and api() checks the session token before
 * handing shows and live paths to show() and live(). The handlers read and change the same JSON
 * members, so a later GET can reflect an earlier write. reset() puts the seed data back, and
 * configure() hands the addresses to the client's settings.
 */
#include "support/FakeHostingService.h"

#include "platform/Defaults.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace
{

using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

Response json(int status, const QJsonObject& obj)
{
    return Response::json(status, QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

Response noContent()
{
    Response r;
    r.status = 204;
    return r;
}

Response notFound()
{
    return Response::json(404, R"({"message":"Not Found"})");
}

// Malformed JSON or a top-level array yields an empty object instead of an error. Handlers then
// see missing fields as Undefined, which isString() rejects and toString(), toArray() or toInt()
// turn into an empty or zero value.
QJsonObject bodyOf(const Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

FakeHostingService::FakeHostingService(QObject* parent)
    : QObject(parent)
{
    reset();
    m_server.fallback([this](const Request& request) { return answer(request); });
}

// Generated ids depend on the array sizes seeded here and on the token counter, so changing the
// seeds also changes ids that tests may expect, such as ep-3 for the next episode.
void FakeHostingService::reset()
{
    sessionToken = s("session-token-1");
    identityToken = s("apple-identity-token");
    callbackState = CallbackState::Echo;
    voices = QJsonArray();
    templates.clear();
    showDetail.clear();
    files.clear();
    blobs.clear();
    clientTokensIssued = 0;
    m_server.clearLog();
    m_server.clearRoutes();
    m_server.keepBodiesUpTo(-1);
    // The LL suffix gives the limit, which does not fit in 32 bits, the 64-bit type that
    // QJsonValue takes.
    user = QJsonObject { { s("sub"), s("user-1") }, { s("storageUsed"), 1000 },
        { s("storageLimit"), 5000000000LL } };
    // The show is held twice: this summary, which me returns, and the showDetail entry under the
    // same slug, which shows/my-show reads. Keep them in step: episodeCount 2 matches the two
    // episodes below.
    shows = QJsonArray { QJsonObject { { s("slug"), s("my-show") },
        { s("title"), s("わたしの番組") }, { s("episodeCount"), 2 },
        { s("radioZorvaiOptIn"), false },
        { s("feedURL"), s("https://feeds.example.com/my-show.xml") }, { s("role"), s("owner") } } };
    showDetail.insert(s("my-show"),
        QJsonObject { { s("slug"), s("my-show") }, { s("title"), s("わたしの番組") },
            { s("description"), s("毎週の雑談") }, { s("author"), s("山田") },
            { s("category"), s("Comedy") }, { s("language"), s("ja") }, { s("explicit"), false },
            { s("members"), QJsonArray { s("user-1"), s("user-2") } },
            { s("episodes"),
                QJsonArray { QJsonObject { { s("id"), s("ep-1") }, { s("title"), s("第1回") },
                                 { s("pubDate"), s("Wed, 01 May 2024 12:00:00 GMT") },
                                 { s("durationSec"), 1800.5 }, { s("bytes"), 28800000 } },
                    QJsonObject { { s("id"), s("ep-2") }, { s("title"), s("第2回") },
                        { s("pubDate"), s("Wed, 08 May 2024 12:00:00 GMT") },
                        { s("durationSec"), 2400 }, { s("bytes"), 38400000 },
                        { s("external"), true } } } } });
    broadcaster = QJsonObject { { s("status"), s("approved") }, { s("displayName"), s("やまだ") } };
    // One free and one taken slot let a test reach both the 201 and the 409 answer of a booking.
    // The member is named like Qt's slots macro, so this compiles only with that macro disabled,
    // as QT_NO_KEYWORDS does.
    slots = QJsonArray { QJsonObject { { s("startUTC"), s("2024-05-01T11:00:00Z") },
                             { s("labelJst"), s("5/1(水) 20:00") }, { s("durationMin"), 30 },
                             { s("available"), true } },
        QJsonObject { { s("startUTC"), s("2024-05-01T11:30:00Z") },
            { s("labelJst"), s("5/1(水) 20:30") }, { s("durationMin"), 30 },
            { s("available"), false } } };
    reservations = QJsonArray { QJsonObject { { s("id"), s("res-1") },
        { s("slotStart"), s("2024-04-24T11:00:00Z") }, { s("labelJst"), s("4/24(水) 20:00") },
        { s("durationMin"), 30 }, { s("status"), s("approved") }, { s("showSlug"), s("my-show") },
        { s("streamer"),
            QJsonObject { { s("username"), s("source") }, { s("password"), s("pw-1") } } } } };
    // 3 bytes plus 1021 filler bytes make 1024. The generate-audio answer and the opening jingle
    // address both point to this name, so renaming it breaks those downloads.
    files.insert(s("generated.mp3"), QByteArray("ID3") + QByteArray(1021, '\x55'));
}

QString FakeHostingService::apiRoot() const
{
    return m_server.baseUrl() + s("/api/v1");
}

QString FakeHostingService::blobUploadURL() const
{
    return m_server.baseUrl() + s("/api/blob/");
}

QString FakeHostingService::authorizeURL() const
{
    return m_server.baseUrl() + s("/auth/authorize");
}

void FakeHostingService::configure(Defaults& defaults) const
{
    defaults.setString(s("hostingAPIRoot"), apiRoot());
    defaults.setString(s("hostingBlobUploadURL"), blobUploadURL());
    defaults.setString(s("signInWithAppleAuthorizeURL"), authorizeURL());
}

Response FakeHostingService::answer(const Request& request)
{
    const QString path = QString::fromUtf8(request.path);
    // mid(8) drops the 8 characters of the prefix, so /api/v1/me/voices reaches api() as
    // me/voices.
    if (path.startsWith(s("/api/v1/")))
        return api(request, path.mid(8));
    if (path == s("/api/blob/") || path == s("/api/blob"))
        return blob(request);
    if (path == s("/auth/authorize"))
        return signInPage(request, false);
    if (path.startsWith(s("/files/")) && request.method == "GET") {
        const QString name = path.mid(7);
        if (!files.contains(name))
            return notFound();
        Response r;
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/mpeg")));
        r.body = files.value(name);
        return r;
    }
    return notFound();
}

Response FakeHostingService::api(const Request& request, const QString& path)
{
    // Splitting comes before decoding, so an encoded slash stays within its part: shows/a%2Fb
    // gives shows and a/b, not three parts.
    QStringList parts;
    for (const QString& raw : path.split(QLatin1Char('/')))
        parts.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    const QByteArray& m = request.method;

    // Both sign-in routes sit above the token check because a client has no session token until
    // this exchange hands one out.
    if (path == s("auth/apple") && m == "POST") {
        const QJsonValue token = bodyOf(request).value(s("identityToken"));
        if (!token.isString())
            return Response::json(400, R"({"error":{"message":"identityToken is required"}})");
        return json(200, { { s("token"), sessionToken } });
    }
    if (path == s("auth/apple/callback"))
        return signInPage(request, true);
    // sessionToken is read at request time, so changing it after a sign-in makes the old token
    // fail with 401.
    if (request.header("authorization") != "Bearer " + sessionToken.toUtf8())
        return Response::json(401, R"({"message":"Unauthorized"})");

    if (path == s("me") && m == "GET")
        return json(200, { { s("user"), user }, { s("shows"), shows } });
    if (path == s("me/voices") && m == "GET")
        return json(200, { { s("voices"), voices } });
    if (path == s("me/voices") && m == "PUT") {
        voices = bodyOf(request).value(s("voices")).toArray();
        return noContent();
    }
    // First half of an upload: the answer carries a token that blob() then expects on the PUT. The
    // counter is raised before formatting, so the first token after reset() is client-token-1.
    if (path == s("upload") && m == "POST") {
        const QJsonObject body = bodyOf(request);
        if (body.value(s("type")).toString() != s("blob.generate-client-token")
            || !body.value(s("payload")).toObject().value(s("pathname")).isString())
            return Response::json(400, R"({"error":"bad upload request"})");
        return json(200, { { s("clientToken"), s("client-token-%1").arg(++clientTokensIssued) } });
    }
    // value() returns an empty string when the index is past the end, so short paths need no size
    // check before these comparisons.
    if (parts.value(0) == s("shows"))
        return show(request, parts);
    if (parts.value(0) == s("live"))
        return live(request, parts);
    if (parts.value(0) == s("ai") && m == "POST") {
        const QJsonObject body = bodyOf(request);
        const QString what = parts.value(1);
        if (what == s("topics")) {
            QJsonArray indexes;
            for (const QJsonValue& b : body.value(s("blocks")).toArray())
                indexes.append(b.toObject().value(s("index")));
            return json(200,
                { { s("groups"),
                    QJsonArray { QJsonObject {
                        { s("title"), s("オープニング") }, { s("blockIndexes"), indexes } } } } });
        }
        if (what == s("cuts"))
            return json(200,
                { { s("cuts"),
                    QJsonArray { QJsonObject { { s("startIndex"), 1 }, { s("endIndex"), 1 },
                        { s("phrase"), s("えーと") } } } } });
        // A count of 3 yields topics numbered 1 to 3. A missing or non-numeric count reads as 0
        // and gives an empty list.
        if (what == s("plan")) {
            QJsonArray topics;
            const int count = body.value(s("count")).toInt();
            for (int i = 1; i <= count; ++i)
                topics.append(
                    QJsonObject { { s("title"), s("話題%1").arg(i) }, { s("note"), s("") } });
            return json(200, { { s("topics"), topics } });
        }
        // The address leads back to this server, where answer() serves the bytes that reset()
        // stored, so the client can really download them.
        if (what == s("generate-audio"))
            return json(200,
                { { s("audioURL"), QString(m_server.baseUrl() + s("/files/generated.mp3")) },
                    { s("usage"), QJsonObject { { s("remainingThisMonth"), 9 } } } });
    }
    return notFound();
}

// parts[1] is a slug or a fixed word, parts[2] the sub-resource and parts[3] the item id. Joining,
// importing and creating are handled before the slug lookup, which would answer them with 404
// because they name no stored show.
Response FakeHostingService::show(const Request& request, const QStringList& parts)
{
    const QByteArray& m = request.method;
    const QString slug = parts.value(1);
    if (slug == s("join") && parts.size() == 2 && m == "POST") {
        if (shows.isEmpty() || !bodyOf(request).value(s("code")).isString())
            return Response::json(404, R"({"error":{"code":"invite_not_found"}})");
        return json(200, { { s("show"), shows.first() } });
    }
    if (slug == s("import") && parts.size() == 2 && m == "POST") {
        const QJsonObject body = bodyOf(request);
        const QJsonObject summary { { s("slug"), body.value(s("slug")) },
            { s("title"), s("取り込んだ番組") }, { s("episodeCount"), 0 },
            { s("radioZorvaiOptIn"), false }, { s("feedURL"), body.value(s("rssURL")) },
            { s("role"), s("owner") } };
        shows.append(summary);
        return json(200, { { s("show"), summary } });
    }
    if (parts.size() == 1 && m == "POST") {
        const QJsonObject body = bodyOf(request);
        const QString newSlug = body.value(s("slug")).toString();
        if (newSlug.isEmpty() || showDetail.contains(newSlug))
            return Response::json(409, R"({"error":{"message":"slug is taken"}})");
        // Detail and summary are added together, because the slug lookup below needs the first and
        // me lists the second. Fields absent from the body are Undefined, and QJsonObject leaves
        // such keys out.
        showDetail.insert(newSlug,
            QJsonObject { { s("slug"), newSlug }, { s("title"), body.value(s("title")) },
                { s("description"), body.value(s("description")) },
                { s("author"), body.value(s("author")) }, { s("category"), s("Technology") },
                { s("language"), s("ja") }, { s("explicit"), false },
                { s("members"), QJsonArray() }, { s("episodes"), QJsonArray() } });
        shows.append(QJsonObject { { s("slug"), newSlug }, { s("title"), body.value(s("title")) },
            { s("episodeCount"), 0 }, { s("radioZorvaiOptIn"), true },
            { s("feedURL"), QString(m_server.baseUrl() + s("/feed/") + newSlug + s(".xml")) },
            { s("role"), s("owner") } });
        return json(201, { { s("show"), shows.last() } });
    }
    if (!showDetail.contains(slug))
        return notFound();
    // This is a copy: changes to detail take effect only once showDetail.insert() writes it back,
    // as the episode and member branches below do.
    QJsonObject detail = showDetail.value(slug);
    if (parts.size() == 2 && m == "GET")
        return json(200, { { s("show"), detail } });
    // The opt-in flag is kept in the summary, so the loop looks for the slug in shows. toObject()
    // returns a copy, hence the replace() after the change.
    if (parts.size() == 2 && m == "PATCH") {
        const QJsonValue on = bodyOf(request).value(s("radioZorvaiOptIn"));
        for (qsizetype i = 0; i < shows.size(); ++i) {
            QJsonObject summary = shows.at(i).toObject();
            if (summary.value(s("slug")).toString() == slug) {
                summary.insert(s("radioZorvaiOptIn"), on);
                shows.replace(i, summary);
            }
        }
        return noContent();
    }
    const QString sub = parts.value(2);
    if (sub == s("invites") && parts.size() == 3 && m == "POST")
        return json(200, { { s("code"), QString(s("INVITE-") + slug) } });
    if (sub == s("templates") && parts.size() == 3 && m == "GET")
        return json(200, { { s("templates"), templates.value(slug) } });
    // The stored list is replaced as a whole, not merged. Until a first PUT, the GET above answers
    // with the empty array that value() returns for an unknown slug.
    if (sub == s("templates") && parts.size() == 3 && m == "PUT") {
        templates.insert(slug, bodyOf(request).value(s("templates")).toArray());
        return noContent();
    }
    if (sub == s("episodes") && parts.size() == 3 && m == "POST") {
        const QJsonObject body = bodyOf(request);
        // sub is episodes here and doubles as the JSON key. The id comes from the length before
        // the append, so the seeded show with two episodes gets ep-3.
        QJsonArray episodes = detail.value(sub).toArray();
        const QJsonObject episode { { s("id"), s("ep-%1").arg(episodes.size() + 1) },
            { s("title"), body.value(s("title")) }, { s("pubDate"), s("2026-12-16T12:00:00Z") },
            { s("durationSec"), body.value(s("durationSec")) },
            { s("bytes"), body.value(s("bytes")) }, { s("notes"), body.value(s("notes")) } };
        episodes.append(episode);
        detail.insert(sub, episodes);
        showDetail.insert(slug, detail);
        // The count is stored apart from the episode array, so it has to be raised separately:
        // from 2 to 3 for the first addition to my-show.
        for (qsizetype i = 0; i < shows.size(); ++i) {
            QJsonObject summary = shows.at(i).toObject();
            if (summary.value(s("slug")).toString() == slug) {
                summary.insert(s("episodeCount"), summary.value(s("episodeCount")).toInt() + 1);
                shows.replace(i, summary);
            }
        }
        return json(201, { { s("episode"), episode } });
    }
    if (sub == s("episodes") && parts.size() == 4 && m == "PATCH") {
        const QJsonObject body = bodyOf(request);
        QJsonArray episodes = detail.value(sub).toArray();
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            QJsonObject episode = episodes.at(i).toObject();
            if (episode.value(s("id")).toString() != parts.value(3))
                continue;
            // Keys missing from the body are skipped, so sending just a title leaves the notes
            // untouched. Fields other than these two are ignored.
            for (const char* key : { "title", "notes" }) {
                if (body.contains(s(key)))
                    episode.insert(s(key), body.value(s(key)));
            }
            episodes.replace(i, episode);
            detail.insert(sub, episodes);
            showDetail.insert(slug, detail);
            return json(200, { { s("episode"), episode } });
        }
        return notFound();
    }
    if ((sub == s("members") || sub == s("episodes")) && parts.size() == 4 && m == "DELETE") {
        QJsonArray list = detail.value(sub).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue v = list.at(i);
            // Members are plain strings and episodes are objects with an id, so this picks the
            // comparable text for either list. Returning right after removeAt() means the shifted
            // indexes do not matter.
            const QString id = v.isObject() ? v.toObject().value(s("id")).toString() : v.toString();
            if (id == parts.value(3)) {
                list.removeAt(i);
                detail.insert(sub, list);
                showDetail.insert(slug, detail);
                return noContent();
            }
        }
        return notFound();
    }
    return notFound();
}

Response FakeHostingService::live(const Request& request, const QStringList& parts)
{
    const QByteArray& m = request.method;
    const QString what = parts.value(1);
    if (what == s("onboarding") && m == "GET")
        return json(200,
            { { s("broadcaster"), broadcaster },
                { s("guidelines"), s("放送ガイドラインを守ってください。") } });
    if (what == s("onboarding") && m == "POST") {
        const QJsonObject body = bodyOf(request);
        // The comparison demands the JSON value true; a missing field, 1 or the string "true"
        // gives 400. Acceptance sets the status to pending, so bookings answer 403 until it is
        // approved again, for instance through reset().
        if (body.value(s("agreeGuidelines")) != QJsonValue(true))
            return Response::json(400, R"({"message":"guidelines not accepted"})");
        broadcaster = QJsonObject { { s("status"), s("pending") },
            { s("displayName"), body.value(s("displayName")) } };
        return json(200, { { s("broadcaster"), broadcaster } });
    }
    if (what == s("slots") && m == "GET")
        return json(200,
            { { s("broadcaster"), broadcaster }, { s("slotMinutes"), 30 }, { s("weeklyLimit"), 2 },
                { s("slots"), slots } });
    if (what == s("reservations") && parts.size() == 2 && m == "GET")
        return json(
            200, { { s("broadcaster"), broadcaster }, { s("reservations"), reservations } });
    if (what == s("reservations") && parts.size() == 2 && m == "POST") {
        // Checked before the slot, so an unapproved broadcaster gets 403 even for a slot that does
        // not exist. A pending status has its own code; other values, including a missing status,
        // give onboarding.
        const QString status = broadcaster.value(s("status")).toString();
        if (status != s("approved"))
            return json(403,
                { { s("code"), status == s("pending") ? s("onboarding_pending") : s("onboarding") },
                    { s("message"), s("配信者の審査が必要です") } });
        const QJsonObject body = bodyOf(request);
        const QString start = body.value(s("slotStartUTC")).toString();
        for (const QJsonValue& v : slots) {
            const QJsonObject slot = v.toObject();
            // Slots are matched by the exact startUTC text, so another spelling of the same
            // instant ends in the 404 below the loop. With the seed data the 11:00 slot can be
            // booked, while 11:30 gives slot_taken.
            if (slot.value(s("startUTC")).toString() != start)
                continue;
            if (!slot.value(s("available")).toBool())
                return json(409,
                    { { s("code"), s("slot_taken") },
                        { s("message"), s("この枠はすでに予約されています") } });
            QJsonObject reservation { { s("id"), s("res-%1").arg(reservations.size() + 1) },
                { s("slotStart"), start }, { s("labelJst"), slot.value(s("labelJst")) },
                { s("durationMin"), slot.value(s("durationMin")) },
                { s("status"), s("approved") } };
            // Optional keys are copied only when sent, so an omitted title stays distinguishable
            // from an empty one.
            for (const char* optional : { "title", "note", "showSlug" }) {
                if (body.contains(s(optional)))
                    reservation.insert(s(optional), body.value(s(optional)));
            }
            reservations.append(reservation);
            return json(201, { { s("reservation"), reservation } });
        }
        return json(
            404, { { s("error"), QJsonObject { { s("message"), s("枠が見つかりません") } } } });
    }
    // An unknown id gives 404 whatever the method. For a known one, GET returns fixed connection
    // data that does not depend on the reservation, and methods other than GET and DELETE let the
    // loop run out into the 404.
    if (what == s("reservations") && parts.size() == 3) {
        for (qsizetype i = 0; i < reservations.size(); ++i) {
            if (reservations.at(i).toObject().value(s("id")).toString() != parts.value(2))
                continue;
            if (m == "DELETE") {
                reservations.removeAt(i);
                return noContent();
            }
            if (m == "GET")
                return json(200,
                    { { s("connection"),
                          QJsonObject { { s("host"), s("127.0.0.1") }, { s("port"), 8000 },
                              { s("mount"), s("/live") }, { s("username"), s("source") },
                              { s("password"), s("pw-1") }, { s("tls"), false },
                              { s("format"), s("aac") } } },
                        { s("openingJingleURL"),
                            QString(m_server.baseUrl() + s("/files/generated.mp3")) } });
        }
        return notFound();
    }
    return notFound();
}

Response FakeHostingService::blob(const Request& request)
{
    if (request.method != "PUT")
        return notFound();
    // Only the prefix is compared, so tokens issued by api() pass whatever their number, while the
    // seeded session token is refused with 403.
    if (!request.header("authorization").startsWith("Bearer client-token-"))
        return Response::json(403, R"({"error":{"message":"Invalid client token"}})");
    const QString pathname = QUrlQuery(QString::fromUtf8(request.query))
                                 .queryItemValue(s("pathname"), QUrl::FullyDecoded);
    blobs.append({ pathname, request.header("content-type"), request.body });
    return json(200,
        { { s("url"), QString(s("https://blob.example.com/") + pathname) },
            { s("pathname"), pathname } });
}

// Covers two stops of the browser sign-in. The authorize call redirects with the tokens in the URL
// fragment; the callback call returns a page whose script turns that fragment into a query and
// opens a custom-scheme address.
Response FakeHostingService::signInPage(const Request& request, bool callback)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    if (!callback) {
        // Stands in for the identity provider: straight back to the redirect address.
        const QString redirect = query.queryItemValue(s("redirect_uri"), QUrl::FullyDecoded);
        // Percent-encoding keeps an & or = inside a value from splitting the fragment: a state of
        // a&b travels as a%26b, and URLSearchParams in the callback page restores it.
        const QString fragment = s("code=c0de&id_token=")
            + QString::fromLatin1(QUrl::toPercentEncoding(identityToken)) + s("&state=")
            + QString::fromLatin1(
                QUrl::toPercentEncoding(query.queryItemValue(s("state"), QUrl::FullyDecoded)));
        Response r;
        r.status = 302;
        r.headers.append(qMakePair(
            QByteArray("Location"), QString(redirect + QLatin1Char('#') + fragment).toUtf8()));
        return r;
    }
    QString stateLine;
    // Browsers do not send the fragment to the server, so the state is visible only to the page's
    // script. The choice is therefore which JavaScript line to insert: Echo returns the received
    // state, Wrong a fixed one, and Missing leaves stateLine empty, so the query holds
    // identityToken alone.
    switch (callbackState) {
    case CallbackState::Echo:
        stateLine = s("q += '&state=' + encodeURIComponent(p.get('state') || '');");
        break;
    case CallbackState::Wrong:
        stateLine = s("q += '&state=00000000-0000-0000-0000-000000000000';");
        break;
    case CallbackState::Missing:
        break;
    }
    Response r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    // stateLine has to come after q is created and before location.href uses it. The values are
    // encoded again because URLSearchParams has decoded them.
    r.body = (s("<!doctype html><html><body><p>サインインしています…</p><script>"
                "var p = new URLSearchParams(location.hash.substring(1));"
                "var q = 'identityToken=' + encodeURIComponent(p.get('id_token') || '');")
        + stateLine + s("location.href = 'quiltra://auth/callback?' + q;</script></body></html>"))
                 .toUtf8();
    return r;
}
