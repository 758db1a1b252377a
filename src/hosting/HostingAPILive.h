#pragma once

#include "hosting/LiveRecords.h"

#include <QFuture>
#include <QString>

#include <optional>

// Live-broadcasting calls (asynchronous style and failures: see HostingAPI.h). All
// send the session token. Reservation ids are percent-encoded as one path segment.
namespace HostingAPI
{

QFuture<LiveOnboardingResponse> fetchLiveOnboarding(const QString& token);
// Applying is accepting the guidelines: "agreeGuidelines" is always true.
QFuture<BroadcasterProfile> submitLiveOnboarding(const QString& token, const QString& displayName);
QFuture<LiveSlotsResponse> fetchLiveSlots(const QString& token);
QFuture<LiveReservationsResponse> fetchLiveReservations(const QString& token);
// Any 2xx is created, other refusals become needsOnboarding or rejected. Fails on
// transport errors, a 2xx body that does not decode as a reservation, and a 401
// (HostingAPIError::http, as every call reports an expired session).
QFuture<LiveBookResult> bookLiveSlot(const QString& token, const QString& slotStartUTC,
    const std::optional<QString>& title, const std::optional<QString>& note,
    const std::optional<QString>& showSlug);
QFuture<LiveGoLiveInfo> fetchGoLiveInfo(const QString& token, const QString& reservationId);
QFuture<void> cancelLiveReservation(const QString& token, const QString& reservationId);

// How a booking answer is judged (exposed for the live store's tests); throws where
// bookLiveSlot fails.
LiveBookResult bookResult(int status, const QByteArray& body);

} // namespace HostingAPI
