#pragma once

#include "hosting/HostingRecords.h"

#include "model/ShowTemplate.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Account, show, team, template and voice calls of the hosting service (asynchronous
// style and failures: see HostingAPI.h). Every call but signInWithApple sends the
// session token; an expired session fails with HostingAPIError::http status 401.
// Slugs, member ids and episode ids are percent-encoded as one path segment each.
namespace HostingAPI
{

// Exchanges a Sign in with Apple identity token for a session token.
QFuture<QString> signInWithApple(const QString& identityToken);

QFuture<QList<RemoteShowSummary>> fetchShows(const QString& token);
QFuture<RemoteUserInfo> fetchUserInfo(const QString& token);

QFuture<QString> createInvite(const QString& token, const QString& slug);
QFuture<RemoteShowSummary> joinShow(const QString& token, const QString& inviteCode);
// Member ids of the show; empty when "members" is missing or not a list of strings.
QFuture<QStringList> fetchShowTeam(const QString& token, const QString& slug);
QFuture<void> removeMember(const QString& token, const QString& slug, const QString& memberId);
QFuture<void> setRadioZorvaiOptIn(const QString& token, const QString& slug, bool on);
QFuture<RemoteShowDetail> fetchShowDetail(const QString& token, const QString& slug);
QFuture<QList<RemoteEpisode>> fetchEpisodes(const QString& token, const QString& slug);
QFuture<void> deleteEpisode(const QString& token, const QString& slug, const QString& episodeId);
QFuture<RemoteShowSummary> importShow(
    const QString& token, const QString& rssURL, const QString& slug);

// The objects of "voices" in order. Fails with invalidResponse when "voices" is
// missing, not a list, or holds anything but objects: a save that follows must never
// take an unread list for an empty one.
QFuture<QList<QJsonObject>> fetchVoiceObjects(const QString& token);
// Replaces the user's voices with these JSON objects, in order.
QFuture<void> saveVoices(const QString& token, const QList<QJsonObject>& voices);

// The show's templates, their dates as ISO-8601 internet date-times without fractions.
// A list that does not read fails (invalidResponse when missing, not a list or holding
// a non-object; DecodingError for a template that does not decode): an unread list
// never passes for an empty one.
QFuture<QList<ShowTemplate>> fetchShowTemplates(const QString& token, const QString& slug);
// Replaces the show's whole template list.
QFuture<void> saveShowTemplates(
    const QString& token, const QString& slug, const QList<ShowTemplate>& templates);

struct TemplatePublishCounts {
    int added = 0; // local templates that were not on the show
    int sent = 0; // length of the list sent
};
// Reads the show's list, then saves it as read followed by the local templates whose
// id is not on it, in local order. A list that fails to read is never replaced.
QFuture<TemplatePublishCounts> publishShowTemplates(
    const QString& token, const QString& slug, const QList<ShowTemplate>& local);

// A template as the service carries it, and back (DecodingError when it does not read).
QJsonObject showTemplateToWire(const ShowTemplate& showTemplate);
ShowTemplate showTemplateFromWire(const QJsonObject& obj);

// Voice profiles belong to the audio layer: the caller passes their reader, and
// elements that read as nothing are skipped.
template <typename Profile>
QFuture<QList<Profile>> fetchVoices(
    const QString& token, std::function<std::optional<Profile>(const QJsonObject&)> read)
{
    return fetchVoiceObjects(token).then(
        QtFuture::Launch::Sync, [read](const QList<QJsonObject>& objects) {
            QList<Profile> out;
            for (const QJsonObject& obj : objects) {
                if (std::optional<Profile> p = read(obj))
                    out.append(std::move(*p));
            }
            return out;
        });
}

} // namespace HostingAPI
