#pragma once

#include "model/RecordId.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A saved look of a show: export options, video design and the bytes of the
// background and frame images. Made and applied by the document; stored as
// ".ovtemplate" files by the template store.
struct ShowTemplate {
    QString id = newRecordId();
    QString name;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    VideoExportOptions videoExport;
    VideoDesign videoDesign;
    std::optional<QByteArray> backgroundImage;
    std::optional<QByteArray> frameImage;

    // "createdAt" is seconds since 2001-01-01 00:00:00 UTC; images are Base64.
    // Every key but the two images is required.
    static ShowTemplate fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const ShowTemplate&) const = default;
};
