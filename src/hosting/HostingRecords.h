#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The records in which the hosting service's answers reach the program. Decoding is
// strict: a required key must be present, non-null and of its JSON type; an optional
// key may be missing or null (none). One bad field fails the whole record and every
// list that holds it (DecodingError naming the key). Unknown keys are ignored.
// Encoding writes every required key and an optional one only when it holds a value.

// One show in the signed-in user's list; its identity is the slug.
struct RemoteShowSummary {
    QString slug;
    QString title;
    qint64 episodeCount = 0;
    bool radioZorvaiOptIn = false;
    QString feedURL;
    std::optional<QString> role; // "owner" or "member"
    std::optional<QString> artworkURL;
    std::optional<QString> lumvikListenURL;
    std::optional<QString> lumvikRssURL;

    const QString& id() const { return slug; }

    static RemoteShowSummary fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const RemoteShowSummary&) const = default;
};
size_t qHash(const RemoteShowSummary& value, size_t seed = 0);

// The full editable metadata of one show.
struct RemoteShowDetail {
    QString slug;
    QString title;
    QString description;
    QString author;
    QString category;
    QString language;
    bool explicit_ = false; // JSON key "explicit"
    std::optional<QString> artworkURL;
    std::optional<QString> ownerEmail;
    std::optional<qint64> lumvikPodcastId;

    static RemoteShowDetail fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// One published episode; its identity is id.
struct RemoteEpisode {
    QString id;
    QString title;
    QString pubDate; // as the server formats it; never parsed
    double durationSec = 0.0;
    qint64 bytes = 0;
    std::optional<bool> external; // true: the audio lives outside the service
    std::optional<QString> notes;

    static RemoteEpisode fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const RemoteEpisode&) const = default;
};
size_t qHash(const RemoteEpisode& value, size_t seed = 0);

// The signed-in user.
struct RemoteUserInfo {
    QString sub;
    qint64 storageUsed = 0;
    qint64 storageLimit = 0;

    static RemoteUserInfo fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// The answer of a cloud transcription request; times in seconds of the audio sent.
struct CloudTranscription {
    struct Segment {
        double start = 0.0;
        double end = 0.0;
        QString text;
        static Segment fromJson(const QJsonObject& obj);
        QJsonObject toJson() const;
    };
    struct Word {
        QString word;
        double start = 0.0;
        double end = 0.0;
        static Word fromJson(const QJsonObject& obj);
        QJsonObject toJson() const;
    };
    struct Usage {
        double usedSeconds = 0.0;
        double limitSeconds = 0.0;
        double remainingSeconds = 0.0;
        static Usage fromJson(const QJsonObject& obj);
        QJsonObject toJson() const;
    };

    QString text;
    std::optional<QList<Segment>> segments;
    std::optional<QList<Word>> words;
    Usage usage;

    static CloudTranscription fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
};

// One chapter mark of an episode to be published; start in seconds of the audio.
struct HostingChapter {
    double start = 0.0;
    QString title;

    static HostingChapter fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const HostingChapter&) const = default;
};
size_t qHash(const HostingChapter& value, size_t seed = 0);
