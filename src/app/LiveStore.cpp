/*
 * Finds the next active slot in one pass; among equal slotStart values the first met stays.
 */
#include "app/LiveStore.h"

std::optional<LiveReservation> LiveStore::nextReservation() const
{
    std::optional<LiveReservation> next;
    for (const LiveReservation& reservation : reservations()) {
        if (reservation.isActive() && (!next || reservation.slotStart < next->slotStart))
            next = reservation;
    }
    return next;
}
