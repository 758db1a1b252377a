/*
 * Carries the live-broadcasting calls: onboarding, slots, reservations and going live. Plain reads
 * share one helper that decodes the whole answer as a record. Booking takes another route, because
 * a refusal there is a result and not an error: it asks for the status along with the body and
 * lets bookResult sort the two into created, needs onboarding or rejected.
 */
#include "hosting/HostingAPILive.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingEnvelope.h"

#include "platform/ServiceErrors.h"

#include <QJsonDocument>

namespace HostingAPI
{

namespace
{

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// T needs a static fromJson taking a JSON object. The top-level object is itself the record here,
// unlike answers that wrap it under a key such as "broadcaster" or "reservation".
template <typename T> QFuture<T> fetchRecord(const QString& path, const QString& token)
{
    return request(path, "GET", token).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return T::fromJson(envelope::top(body));
    });
}

// Shared by fetchGoLiveInfo and cancelLiveReservation, which differ only in the verb.
QString reservationPath(const QString& reservationId)
{
    return QStringLiteral("live/reservations/") + encodeSegment(reservationId);
}

} // namespace

QFuture<LiveOnboardingResponse> fetchLiveOnboarding(const QString& token)
{
    return fetchRecord<LiveOnboardingResponse>(QStringLiteral("live/onboarding"), token);
}

QFuture<BroadcasterProfile> submitLiveOnboarding(const QString& token, const QString& displayName)
{
    const QJsonObject body { { key("agreeGuidelines"), true },
        { key("displayName"), displayName } };
    return request(QStringLiteral("live/onboarding"), "POST", token, body)
        .then(QtFuture::Launch::Sync, [](const QByteArray& answer) {
            return BroadcasterProfile::fromJson(
                json::requireObject(envelope::top(answer), key("broadcaster")));
        });
}

QFuture<LiveSlotsResponse> fetchLiveSlots(const QString& token)
{
    return fetchRecord<LiveSlotsResponse>(QStringLiteral("live/slots"), token);
}

QFuture<LiveReservationsResponse> fetchLiveReservations(const QString& token)
{
    return fetchRecord<LiveReservationsResponse>(QStringLiteral("live/reservations"), token);
}

// The order of the checks matters: success first, then the expired session, then the onboarding
// code, and only then the message text.
LiveBookResult bookResult(int status, const QByteArray& body)
{
    // Any success carries the new reservation; a 200 is no refusal.
    if (status >= 200 && status <= 299) {
        const QJsonObject top = envelope::top(body);
        return { LiveBookResult::Created {
            LiveReservation::fromJson(json::requireObject(top, key("reservation"))) } };
    }
    // An expired session is told apart as on every other call, so the caller signs out.
    if (status == 401)
        throw HostingAPIError::http(status, errorMessage(body));
    // A body that is not JSON reads as an object without keys.
    const QJsonObject obj = QJsonDocument::fromJson(body).object();
    // Looked at before the message, since an answer may hold both and would otherwise end as a
    // plain rejection. "onboarding_pending" gives NeedsOnboarding with true, any other code
    // starting with "onboarding" gives false.
    const QJsonValue code = obj.value(key("code"));
    if (code.isString() && code.toString().startsWith(QLatin1String("onboarding")))
        return { LiveBookResult::NeedsOnboarding {
            code.toString() == QLatin1String("onboarding_pending") } };
    const QJsonValue message = obj.value(key("message"));
    if (message.isString())
        return { LiveBookResult::Rejected { message.toString() } };
    // Reached when there is no message string, as with a body that is not JSON; errorMessage()
    // then derives the text from the raw body.
    return { LiveBookResult::Rejected { errorMessage(body) } };
}

QFuture<LiveBookResult> bookLiveSlot(const QString& token, const QString& slotStartUTC,
    const std::optional<QString>& title, const std::optional<QString>& note,
    const std::optional<QString>& showSlug)
{
    // An optional without a value leaves its key out altogether, whereas one holding an empty
    // string is sent as an empty string.
    QJsonObject body { { key("slotStartUTC"), slotStartUTC } };
    if (title)
        body.insert(key("title"), *title);
    if (note)
        body.insert(key("note"), *note);
    if (showSlug)
        body.insert(key("showSlug"), *showSlug);
    // Uses requestWithStatus because bookResult has to see refused statuses and their bodies. What
    // bookResult throws becomes the failure of this future.
    return requestWithStatus(QStringLiteral("live/reservations"), "POST", token, body)
        .then(QtFuture::Launch::Sync,
            [](const Answer& answer) { return bookResult(answer.status, answer.body); });
}

QFuture<LiveGoLiveInfo> fetchGoLiveInfo(const QString& token, const QString& reservationId)
{
    return fetchRecord<LiveGoLiveInfo>(reservationPath(reservationId), token);
}

QFuture<void> cancelLiveReservation(const QString& token, const QString& reservationId)
{
    return request(reservationPath(reservationId), "DELETE", token)
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

} // namespace HostingAPI
