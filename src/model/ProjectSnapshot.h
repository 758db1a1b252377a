#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct PodProject;

// A summary of one project in numbers, sent as the usage event "project_snapshot"
// after exports. Holds no text of the project but its language and kind names.
// A value computed from a copy of the project on any thread.
struct ProjectSnapshot {
    enum class Trigger { Export, Publish };

    Trigger trigger = Trigger::Export;
    QString projectRef;
    double sourceSeconds = 0;
    double finalSeconds = 0;
    double cutRatio = 0;
    int blockTotal = 0;
    int blockDeleted = 0;
    double deletedSpeechSeconds = 0;
    double deletedSilenceSeconds = 0;
    int speakerCount = 0;
    int trackCount = 0;
    int micCount = 0;
    QList<QString> trackKinds; // distinct, sorted
    double sampleRate = 0;
    QString language;
    QMap<QString, int> markerCounts; // by marker-kind text; only kinds that occur
    int groupCount = 0;
    int plannedTopicCount = 0;
    int plannedTopicDone = 0;
    int bgmCount = 0;
    int seCount = 0;
    bool normalizeLoudness = false;
    int videoTrackCount = 0;
    std::optional<QString> videoAspect; // only with video tracks
    std::optional<bool> hasTelop; // only with video tracks
    std::optional<int> editSessions;
    std::optional<double> editMinutes;

    ProjectSnapshot() = default;
    ProjectSnapshot(const PodProject& project, Trigger trigger, QString projectRef,
        std::optional<int> editSessions = std::nullopt,
        std::optional<double> editMinutes = std::nullopt);

    // 16 lower-case hex digits of SHA-256 over "<installId>|<name>": stable for a
    // name on one installation, and the name cannot be read back from it.
    static QString projectReference(const PodProject& project, const QString& installId);

    // The event's properties: text keys, values text, integer, double, bool or
    // a list of text.
    QJsonObject analyticsProperties() const;

    bool operator==(const ProjectSnapshot&) const = default;
};
