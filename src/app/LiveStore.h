#pragma once

#include "hosting/LiveRecords.h"

#include <QList>
#include <QObject>

#include <optional>

// What the home window needs of the live broadcasting store: the user's booked
// slots and a way to reload them. The real store fills this in; tests use a fake.
// Main thread.
class LiveStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<LiveReservation> reservations() const = 0;
    // Reloads the reservations for the signed-in user; failures stay in the store.
    virtual void refresh() = 0;

    // The active reservation with the smallest slotStart, compared as text.
    std::optional<LiveReservation> nextReservation() const;

Q_SIGNALS:
    void reservationsChanged();
};
