#pragma once

#include "model/RecordId.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One movie file of the package's "Video" folder; the first is the main video.
// Every key but "micChannel" is required.
struct VideoTrack {
    QString id = newRecordId(); // upper case
    QString name;
    QString fileName;
    double offset = 0; // movie time = source time + offset
    int width = 0; // stored frame size; 0 when measuring failed
    int height = 0;
    std::optional<int> micChannel; // a ChannelStrip index

    static VideoTrack fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const VideoTrack&) const = default;
};
