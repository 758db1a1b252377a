#pragma once

#include "model/RecordId.h"

#include <QJsonObject>
#include <QString>

// A piece of background music on the edited timeline (output seconds). Every key
// but "duckAmount" is required.
struct BGMClip {
    QString id = newRecordId(); // upper case
    QString name;
    QString fileName; // in the package's "Audio" folder
    double startTime = 0;
    double duration = 0;
    double sourceDuration = 0;
    double gain = 1;
    double fadeIn = 0;
    double fadeOut = 0;
    bool isMuted = false;
    bool loops = false;
    double duckAmount = 0;

    static BGMClip fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const BGMClip&) const = default;
};
