#pragma once

#include "hosting/HostingRecords.h"

#include "model/Json.h"
#include "platform/QuiltraError.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QString>

#include <functional>
#include <optional>

// Account, show, team, template and voice calls of the hosting service (asynchronous
// style and failures: see HostingAPI.h). Every call but signInWithApple sends the
// session token; an expired session fails with HostingAPIError::http status 401.
// Slugs, member ids and episode ids are percent-encoded as one path segment each.
namespace HostingAPI {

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
QFuture<RemoteShowSummary> importShow(const QString& token, const QString& rssURL,
                                      const QString& slug);

// The objects of "voices" in order; empty when missing or when anything in the list
// is not an object.
QFuture<QList<QJsonObject>> fetchVoiceObjects(const QString& token);
// Replaces the user's voices with these JSON objects, in order.
QFuture<void> saveVoices(const QString& token, const QList<QJsonObject>& voices);

// The show's "templates" list; nothing when missing or not a list.
QFuture<std::optional<QJsonArray>> fetchShowTemplateArray(const QString& token,
                                                          const QString& slug);
QFuture<void> saveShowTemplateArray(const QString& token, const QString& slug,
                                    const QJsonArray& templates);

// Voice profiles belong to the audio layer: the caller passes their reader, and
// elements that read as nothing are skipped.
template <typename Profile>
QFuture<QList<Profile>> fetchVoices(const QString& token,
                                    std::function<std::optional<Profile>(const QJsonObject&)> read)
{
    return fetchVoiceObjects(token).then(QtFuture::Launch::Sync,
                                         [read](const QList<QJsonObject>& objects) {
                                             QList<Profile> out;
                                             for (const QJsonObject& obj : objects) {
                                                 if (std::optional<Profile> p = read(obj))
                                                     out.append(std::move(*p));
                                             }
                                             return out;
                                         });
}

// Show templates (T::fromJson / T::toJson, dates as ISO-8601 without fractions).
// A list that does not decode reads as empty; transport and status failures still fail.
template <typename Template>
QFuture<QList<Template>> fetchShowTemplates(const QString& token, const QString& slug)
{
    return fetchShowTemplateArray(token, slug)
        .then(QtFuture::Launch::Sync, [](const std::optional<QJsonArray>& array) {
            if (!array)
                return QList<Template>();
            try {
                return json::requireObjects<Template, QList<Template>>(
                    *array, QStringLiteral("templates"));
            } catch (const DecodingError&) {
                return QList<Template>();
            }
        });
}

// Replaces the show's whole template list.
template <typename Template>
QFuture<void> saveShowTemplates(const QString& token, const QString& slug,
                                const QList<Template>& templates)
{
    QJsonArray array;
    try {
        array = json::writeObjects(templates);
    } catch (...) {
        QPromise<void> promise;
        QFuture<void> future = promise.future();
        promise.start();
        promise.setException(std::current_exception());
        promise.finish();
        return future;
    }
    return saveShowTemplateArray(token, slug, array);
}

} // namespace HostingAPI
