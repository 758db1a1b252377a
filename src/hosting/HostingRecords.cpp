#include "hosting/HostingRecords.h"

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

} // namespace

RemoteShowSummary RemoteShowSummary::fromJson(const QJsonObject& obj)
{
    RemoteShowSummary s;
    s.slug = json::requireString(obj, key("slug"));
    s.title = json::requireString(obj, key("title"));
    s.episodeCount = json::requireInt(obj, key("episodeCount"));
    s.radioZorvaiOptIn = json::requireBool(obj, key("radioZorvaiOptIn"));
    s.feedURL = json::requireString(obj, key("feedURL"));
    s.role = json::optionalStringIfPresent(obj, key("role"));
    s.artworkURL = json::optionalStringIfPresent(obj, key("artworkURL"));
    s.lumvikListenURL = json::optionalStringIfPresent(obj, key("lumvikListenURL"));
    s.lumvikRssURL = json::optionalStringIfPresent(obj, key("lumvikRssURL"));
    return s;
}

QJsonObject RemoteShowSummary::toJson() const
{
    QJsonObject obj { { key("slug"), slug }, { key("title"), title },
        { key("episodeCount"), episodeCount }, { key("radioZorvaiOptIn"), radioZorvaiOptIn },
        { key("feedURL"), feedURL } };
    put(obj, key("role"), role);
    put(obj, key("artworkURL"), artworkURL);
    put(obj, key("lumvikListenURL"), lumvikListenURL);
    put(obj, key("lumvikRssURL"), lumvikRssURL);
    return obj;
}

size_t qHash(const RemoteShowSummary& v, size_t seed)
{
    seed = qHashMulti(seed, v.slug, v.title, v.episodeCount, v.radioZorvaiOptIn, v.feedURL);
    seed = hashOptional(v.role, seed);
    seed = hashOptional(v.artworkURL, seed);
    seed = hashOptional(v.lumvikListenURL, seed);
    return hashOptional(v.lumvikRssURL, seed);
}

RemoteShowDetail RemoteShowDetail::fromJson(const QJsonObject& obj)
{
    RemoteShowDetail d;
    d.slug = json::requireString(obj, key("slug"));
    d.title = json::requireString(obj, key("title"));
    d.description = json::requireString(obj, key("description"));
    d.author = json::requireString(obj, key("author"));
    d.category = json::requireString(obj, key("category"));
    d.language = json::requireString(obj, key("language"));
    d.explicit_ = json::requireBool(obj, key("explicit"));
    d.artworkURL = json::optionalStringIfPresent(obj, key("artworkURL"));
    d.ownerEmail = json::optionalStringIfPresent(obj, key("ownerEmail"));
    d.lumvikPodcastId = optionalInt(obj, key("lumvikPodcastId"));
    return d;
}

QJsonObject RemoteShowDetail::toJson() const
{
    QJsonObject obj { { key("slug"), slug }, { key("title"), title },
        { key("description"), description }, { key("author"), author },
        { key("category"), category }, { key("language"), language },
        { key("explicit"), explicit_ } };
    put(obj, key("artworkURL"), artworkURL);
    put(obj, key("ownerEmail"), ownerEmail);
    put(obj, key("lumvikPodcastId"), lumvikPodcastId);
    return obj;
}

RemoteEpisode RemoteEpisode::fromJson(const QJsonObject& obj)
{
    RemoteEpisode e;
    e.id = json::requireString(obj, key("id"));
    e.title = json::requireString(obj, key("title"));
    e.pubDate = json::requireString(obj, key("pubDate"));
    e.durationSec = json::requireDouble(obj, key("durationSec"));
    e.bytes = json::requireInt(obj, key("bytes"));
    e.external = optionalBool(obj, key("external"));
    e.notes = json::optionalStringIfPresent(obj, key("notes"));
    return e;
}

QJsonObject RemoteEpisode::toJson() const
{
    QJsonObject obj { { key("id"), id }, { key("title"), title }, { key("pubDate"), pubDate },
        { key("durationSec"), json::number(durationSec, key("durationSec")) },
        { key("bytes"), bytes } };
    put(obj, key("external"), external);
    put(obj, key("notes"), notes);
    return obj;
}

size_t qHash(const RemoteEpisode& v, size_t seed)
{
    seed = qHashMulti(seed, v.id, v.title, v.pubDate);
    seed = hashDouble(v.durationSec, seed);
    seed = qHash(v.bytes, seed);
    seed = hashOptional(v.external, seed);
    return hashOptional(v.notes, seed);
}

RemoteUserInfo RemoteUserInfo::fromJson(const QJsonObject& obj)
{
    RemoteUserInfo u;
    u.sub = json::requireString(obj, key("sub"));
    u.storageUsed = json::requireInt(obj, key("storageUsed"));
    u.storageLimit = json::requireInt(obj, key("storageLimit"));
    return u;
}

QJsonObject RemoteUserInfo::toJson() const
{
    return QJsonObject { { key("sub"), sub }, { key("storageUsed"), storageUsed },
        { key("storageLimit"), storageLimit } };
}

CloudTranscription::Segment CloudTranscription::Segment::fromJson(const QJsonObject& obj)
{
    Segment s;
    s.start = json::requireDouble(obj, key("start"));
    s.end = json::requireDouble(obj, key("end"));
    s.text = json::requireString(obj, key("text"));
    return s;
}

QJsonObject CloudTranscription::Segment::toJson() const
{
    return QJsonObject { { key("start"), json::number(start, key("start")) },
        { key("end"), json::number(end, key("end")) }, { key("text"), text } };
}

CloudTranscription::Word CloudTranscription::Word::fromJson(const QJsonObject& obj)
{
    Word w;
    w.word = json::requireString(obj, key("word"));
    w.start = json::requireDouble(obj, key("start"));
    w.end = json::requireDouble(obj, key("end"));
    return w;
}

QJsonObject CloudTranscription::Word::toJson() const
{
    return QJsonObject { { key("word"), word }, { key("start"), json::number(start, key("start")) },
        { key("end"), json::number(end, key("end")) } };
}

CloudTranscription::Usage CloudTranscription::Usage::fromJson(const QJsonObject& obj)
{
    Usage u;
    u.usedSeconds = json::requireDouble(obj, key("usedSeconds"));
    u.limitSeconds = json::requireDouble(obj, key("limitSeconds"));
    u.remainingSeconds = json::requireDouble(obj, key("remainingSeconds"));
    return u;
}

QJsonObject CloudTranscription::Usage::toJson() const
{
    return QJsonObject { { key("usedSeconds"), json::number(usedSeconds, key("usedSeconds")) },
        { key("limitSeconds"), json::number(limitSeconds, key("limitSeconds")) },
        { key("remainingSeconds"), json::number(remainingSeconds, key("remainingSeconds")) } };
}

CloudTranscription CloudTranscription::fromJson(const QJsonObject& obj)
{
    CloudTranscription t;
    t.text = json::requireString(obj, key("text"));
    if (!json::isAbsent(obj, key("segments")))
        t.segments = json::requireObjects<Segment, QList<Segment>>(
            json::requireArray(obj, key("segments")), key("segments"));
    if (!json::isAbsent(obj, key("words")))
        t.words = json::requireObjects<Word, QList<Word>>(
            json::requireArray(obj, key("words")), key("words"));
    t.usage = Usage::fromJson(json::requireObject(obj, key("usage")));
    return t;
}

QJsonObject CloudTranscription::toJson() const
{
    QJsonObject obj { { key("text"), text }, { key("usage"), usage.toJson() } };
    if (segments)
        obj.insert(key("segments"), json::writeObjects(*segments));
    if (words)
        obj.insert(key("words"), json::writeObjects(*words));
    return obj;
}

HostingChapter HostingChapter::fromJson(const QJsonObject& obj)
{
    HostingChapter c;
    c.start = json::requireDouble(obj, key("start"));
    c.title = json::requireString(obj, key("title"));
    return c;
}

QJsonObject HostingChapter::toJson() const
{
    return QJsonObject { { key("start"), json::number(start, key("start")) },
        { key("title"), title } };
}

size_t qHash(const HostingChapter& v, size_t seed)
{
    return qHash(v.title, hashDouble(v.start, seed));
}
