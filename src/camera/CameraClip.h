#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>

// One clip recorded on a remote camera, as the camera lists it. Plain record.
struct CameraClip {
    QString id; // upper-case UUID
    QString fileName;
    QString displayName;
    double createdAt = 0; // seconds since 2001-01-01 00:00:00 UTC, on the camera's clock
    double duration = 0;
    bool transferred = false;

    // Every key is required.
    static CameraClip fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;

    // createdAt in seconds since 1970.
    double createdAtUnix() const;

    bool operator==(const CameraClip&) const = default;
};

size_t qHash(const CameraClip& clip, size_t seed = 0);
