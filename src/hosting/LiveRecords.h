#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// Records of the live-broadcasting calls. Same strict rules as HostingRecords.h:
// required keys present, non-null and typed; optional keys missing or null give none;
// one bad field fails the whole answer; encoding leaves unset optional keys out.

// The user's standing as a broadcaster: "pending", "approved", "rejected" (the live
// store holds "none" before any answer).
struct BroadcasterProfile {
    QString status;
    std::optional<QString> displayName;
    std::optional<QString> reviewNote;

    static BroadcasterProfile fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const BroadcasterProfile&) const = default;
};
size_t qHash(const BroadcasterProfile& value, size_t seed = 0);

struct LiveOnboardingResponse {
    BroadcasterProfile broadcaster;
    QString guidelines;

    static LiveOnboardingResponse fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// One bookable slot; its identity is startUTC (ISO 8601, UTC).
struct LiveSlot {
    QString startUTC;
    QString labelJst; // begins with the day, then a space
    qint64 durationMin = 0;
    bool available = false;

    const QString& id() const { return startUTC; }

    static LiveSlot fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const LiveSlot&) const = default;
};
size_t qHash(const LiveSlot& value, size_t seed = 0);

struct LiveSlotsResponse {
    BroadcasterProfile broadcaster;
    qint64 slotMinutes = 0;
    qint64 weeklyLimit = 0;
    QList<LiveSlot> slots;

    static LiveSlotsResponse fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// Source credentials of one reservation; kept in memory only.
struct StreamerCred {
    QString username;
    QString password;

    static StreamerCred fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const StreamerCred&) const = default;
};
size_t qHash(const StreamerCred& value, size_t seed = 0);

// One booked slot; its identity is id. "approved" and "live" count as active.
struct LiveReservation {
    QString id;
    QString slotStart;
    QString labelJst;
    qint64 durationMin = 0;
    QString status;
    std::optional<QString> showSlug;
    std::optional<QString> title;
    std::optional<QString> note;
    std::optional<StreamerCred> streamer;

    bool isActive() const;

    static LiveReservation fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const LiveReservation&) const = default;
};
size_t qHash(const LiveReservation& value, size_t seed = 0);

struct LiveReservationsResponse {
    BroadcasterProfile broadcaster;
    QList<LiveReservation> reservations;

    static LiveReservationsResponse fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// Where and how to stream.
struct LiveConnection {
    std::optional<QString> host; // the streamer refuses to connect without one
    qint64 port = 0;
    QString mount;
    QString username;
    QString password;
    bool tls = false;
    QString format;

    static LiveConnection fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const LiveConnection&) const = default;
};
size_t qHash(const LiveConnection& value, size_t seed = 0);

struct LiveGoLiveInfo {
    std::optional<LiveConnection> connection;
    std::optional<QString> openingJingleURL;

    static LiveGoLiveInfo fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// The outcome of a booking.
struct LiveBookResult {
    struct Created {
        LiveReservation reservation;
    };
    struct NeedsOnboarding {
        bool pending = false; // an application is already under review
    };
    struct Rejected {
        QString reason;
    };
    std::variant<Created, NeedsOnboarding, Rejected> outcome;
};
