#include "hosting/LiveRecords.h"

#include "hosting/RecordFields.h"

#include "model/Json.h"

#include <QJsonArray>

using namespace recordfields;

namespace
{

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

BroadcasterProfile broadcasterIn(const QJsonObject& obj)
{
    return BroadcasterProfile::fromJson(json::requireObject(obj, key("broadcaster")));
}

} // namespace

BroadcasterProfile BroadcasterProfile::fromJson(const QJsonObject& obj)
{
    BroadcasterProfile p;
    p.status = json::requireString(obj, key("status"));
    p.displayName = json::optionalStringIfPresent(obj, key("displayName"));
    p.reviewNote = json::optionalStringIfPresent(obj, key("reviewNote"));
    return p;
}

QJsonObject BroadcasterProfile::toJson() const
{
    QJsonObject obj { { key("status"), status } };
    put(obj, key("displayName"), displayName);
    put(obj, key("reviewNote"), reviewNote);
    return obj;
}

size_t qHash(const BroadcasterProfile& v, size_t seed)
{
    seed = qHash(v.status, seed);
    seed = hashOptional(v.displayName, seed);
    return hashOptional(v.reviewNote, seed);
}

LiveOnboardingResponse LiveOnboardingResponse::fromJson(const QJsonObject& obj)
{
    LiveOnboardingResponse r;
    r.broadcaster = broadcasterIn(obj);
    r.guidelines = json::requireString(obj, key("guidelines"));
    return r;
}

QJsonObject LiveOnboardingResponse::toJson() const
{
    return QJsonObject { { key("broadcaster"), broadcaster.toJson() },
        { key("guidelines"), guidelines } };
}

LiveSlot LiveSlot::fromJson(const QJsonObject& obj)
{
    LiveSlot s;
    s.startUTC = json::requireString(obj, key("startUTC"));
    s.labelJst = json::requireString(obj, key("labelJst"));
    s.durationMin = json::requireInt(obj, key("durationMin"));
    s.available = json::requireBool(obj, key("available"));
    return s;
}

QJsonObject LiveSlot::toJson() const
{
    return QJsonObject { { key("startUTC"), startUTC }, { key("labelJst"), labelJst },
        { key("durationMin"), durationMin }, { key("available"), available } };
}

size_t qHash(const LiveSlot& v, size_t seed)
{
    return qHashMulti(seed, v.startUTC, v.labelJst, v.durationMin, v.available);
}

LiveSlotsResponse LiveSlotsResponse::fromJson(const QJsonObject& obj)
{
    LiveSlotsResponse r;
    r.broadcaster = broadcasterIn(obj);
    r.slotMinutes = json::requireInt(obj, key("slotMinutes"));
    r.weeklyLimit = json::requireInt(obj, key("weeklyLimit"));
    r.slots = json::requireObjects<LiveSlot, QList<LiveSlot>>(
        json::requireArray(obj, key("slots")), key("slots"));
    return r;
}

QJsonObject LiveSlotsResponse::toJson() const
{
    return QJsonObject { { key("broadcaster"), broadcaster.toJson() },
        { key("slotMinutes"), slotMinutes }, { key("weeklyLimit"), weeklyLimit },
        { key("slots"), json::writeObjects(slots) } };
}

StreamerCred StreamerCred::fromJson(const QJsonObject& obj)
{
    StreamerCred c;
    c.username = json::requireString(obj, key("username"));
    c.password = json::requireString(obj, key("password"));
    return c;
}

QJsonObject StreamerCred::toJson() const
{
    return QJsonObject { { key("username"), username }, { key("password"), password } };
}

size_t qHash(const StreamerCred& v, size_t seed)
{
    return qHashMulti(seed, v.username, v.password);
}

bool LiveReservation::isActive() const
{
    return status == QLatin1String("approved") || status == QLatin1String("live");
}

LiveReservation LiveReservation::fromJson(const QJsonObject& obj)
{
    LiveReservation r;
    r.id = json::requireString(obj, key("id"));
    r.slotStart = json::requireString(obj, key("slotStart"));
    r.labelJst = json::requireString(obj, key("labelJst"));
    r.durationMin = json::requireInt(obj, key("durationMin"));
    r.status = json::requireString(obj, key("status"));
    r.showSlug = json::optionalStringIfPresent(obj, key("showSlug"));
    r.title = json::optionalStringIfPresent(obj, key("title"));
    r.note = json::optionalStringIfPresent(obj, key("note"));
    if (const auto streamer = optionalObject(obj, key("streamer")))
        r.streamer = StreamerCred::fromJson(*streamer);
    return r;
}

QJsonObject LiveReservation::toJson() const
{
    QJsonObject obj { { key("id"), id }, { key("slotStart"), slotStart },
        { key("labelJst"), labelJst }, { key("durationMin"), durationMin },
        { key("status"), status } };
    put(obj, key("showSlug"), showSlug);
    put(obj, key("title"), title);
    put(obj, key("note"), note);
    if (streamer)
        obj.insert(key("streamer"), streamer->toJson());
    return obj;
}

size_t qHash(const LiveReservation& v, size_t seed)
{
    seed = qHashMulti(seed, v.id, v.slotStart, v.labelJst, v.durationMin, v.status);
    seed = hashOptional(v.showSlug, seed);
    seed = hashOptional(v.title, seed);
    seed = hashOptional(v.note, seed);
    return hashOptional(v.streamer, seed);
}

LiveReservationsResponse LiveReservationsResponse::fromJson(const QJsonObject& obj)
{
    LiveReservationsResponse r;
    r.broadcaster = broadcasterIn(obj);
    r.reservations = json::requireObjects<LiveReservation, QList<LiveReservation>>(
        json::requireArray(obj, key("reservations")), key("reservations"));
    return r;
}

QJsonObject LiveReservationsResponse::toJson() const
{
    return QJsonObject { { key("broadcaster"), broadcaster.toJson() },
        { key("reservations"), json::writeObjects(reservations) } };
}

LiveConnection LiveConnection::fromJson(const QJsonObject& obj)
{
    LiveConnection c;
    c.host = json::optionalStringIfPresent(obj, key("host"));
    c.port = json::requireInt(obj, key("port"));
    c.mount = json::requireString(obj, key("mount"));
    c.username = json::requireString(obj, key("username"));
    c.password = json::requireString(obj, key("password"));
    c.tls = json::requireBool(obj, key("tls"));
    c.format = json::requireString(obj, key("format"));
    return c;
}

QJsonObject LiveConnection::toJson() const
{
    QJsonObject obj { { key("port"), port }, { key("mount"), mount }, { key("username"), username },
        { key("password"), password }, { key("tls"), tls }, { key("format"), format } };
    put(obj, key("host"), host);
    return obj;
}

size_t qHash(const LiveConnection& v, size_t seed)
{
    seed = hashOptional(v.host, seed);
    return qHashMulti(seed, v.port, v.mount, v.username, v.password, v.tls, v.format);
}

LiveGoLiveInfo LiveGoLiveInfo::fromJson(const QJsonObject& obj)
{
    LiveGoLiveInfo info;
    if (const auto connection = optionalObject(obj, key("connection")))
        info.connection = LiveConnection::fromJson(*connection);
    info.openingJingleURL = json::optionalStringIfPresent(obj, key("openingJingleURL"));
    return info;
}

QJsonObject LiveGoLiveInfo::toJson() const
{
    QJsonObject obj;
    if (connection)
        obj.insert(key("connection"), connection->toJson());
    put(obj, key("openingJingleURL"), openingJingleURL);
    return obj;
}
