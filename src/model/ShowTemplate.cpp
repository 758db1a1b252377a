#include "model/ShowTemplate.h"

#include "model/Json.h"

#include <cmath>

namespace
{

// The reference date of the stored times.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

std::optional<QByteArray> optionalBytes(const QJsonObject& obj, const QString& key)
{
    const auto text = json::optionalStringIfPresent(obj, key);
    if (!text)
        return std::nullopt;
    auto decoded
        = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(key, QStringLiteral("not Base64"));
    return *decoded;
}

} // namespace

ShowTemplate ShowTemplate::fromJson(const QJsonObject& obj)
{
    ShowTemplate t;
    t.id = json::requireUuid(obj, QStringLiteral("id"));
    t.name = json::requireString(obj, QStringLiteral("name"));
    const double seconds = json::requireDouble(obj, QStringLiteral("createdAt"));
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
        throw DecodingError(QStringLiteral("createdAt"), QStringLiteral("out of range"));
    t.createdAt = kReferenceDate.addMSecs(qint64(std::llround(seconds * 1000)));
    t.videoExport
        = VideoExportOptions::fromJson(json::requireObject(obj, QStringLiteral("videoExport")));
    t.videoDesign = VideoDesign::fromJson(json::requireObject(obj, QStringLiteral("videoDesign")));
    t.backgroundImage = optionalBytes(obj, QStringLiteral("backgroundImage"));
    t.frameImage = optionalBytes(obj, QStringLiteral("frameImage"));
    return t;
}

QJsonObject ShowTemplate::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("name"), name);
    obj.insert(QStringLiteral("createdAt"),
        json::number(
            double(kReferenceDate.msecsTo(createdAt)) / 1000.0, QStringLiteral("createdAt")));
    obj.insert(QStringLiteral("videoExport"), videoExport.toJson());
    obj.insert(QStringLiteral("videoDesign"), videoDesign.toJson());
    if (backgroundImage)
        obj.insert(
            QStringLiteral("backgroundImage"), QString::fromLatin1(backgroundImage->toBase64()));
    if (frameImage)
        obj.insert(QStringLiteral("frameImage"), QString::fromLatin1(frameImage->toBase64()));
    return obj;
}
