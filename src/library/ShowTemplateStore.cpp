#include "library/ShowTemplateStore.h"

#include "model/Json.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace
{

// The file of a template: its id as an upper-case UUID, so the name can never
// leave the folder.
std::optional<QString> templateFile(const QString& id)
{
    const auto uuid = json::parseUuid(id);
    if (!uuid)
        return std::nullopt;
    return AppPaths::childPath(
        showTemplatesDirectory(), *uuid + QLatin1Char('.') + kShowTemplateExtension);
}

ShowTemplate decodeTemplate(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodingError(QString(), QStringLiteral("not a JSON object"));
    return ShowTemplate::fromJson(doc.object());
}

std::optional<ShowTemplate> readTemplate(const QString& path)
{
    const auto bytes = safefile::readAll(path, kMaxShowTemplateBytes);
    if (!bytes)
        return std::nullopt;
    try {
        return decodeTemplate(*bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

QString showTemplatesDirectory()
{
    const QString path = AppPaths::applicationDataFolder() + QStringLiteral("/ShowTemplates");
    QDir().mkpath(path);
    return path;
}

QList<ShowTemplate> loadShowTemplates()
{
    const QDir folder(showTemplatesDirectory());
    QList<ShowTemplate> templates;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != kShowTemplateExtension)
            continue;
        if (auto t = readTemplate(entry.filePath()))
            templates.append(std::move(*t));
    }
    std::stable_sort(templates.begin(), templates.end(),
        [](const ShowTemplate& a, const ShowTemplate& b) { return a.createdAt > b.createdAt; });
    return templates;
}

bool saveShowTemplate(const ShowTemplate& showTemplate)
{
    const auto path = templateFile(showTemplate.id);
    if (!path)
        return false;
    QByteArray bytes;
    try {
        bytes = QJsonDocument(showTemplate.toJson()).toJson(QJsonDocument::Indented);
    } catch (const EncodingError&) {
        return false;
    }
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void deleteShowTemplate(const ShowTemplate& showTemplate)
{
    if (const auto path = templateFile(showTemplate.id))
        QFile::remove(*path);
}

ShowTemplate readShowTemplateFile(const QString& path)
{
    // Only a regular file of bounded size: a FIFO would hold the window until a
    // writer came, a device would never end.
    if (const auto bytes = safefile::readAll(path, kMaxShowTemplateBytes))
        return decodeTemplate(*bytes);
    const QFileInfo info(path);
    QString reason;
    if (!info.exists()) {
        reason = QStringLiteral("見つかりません");
    } else if (!info.isFile()) {
        reason = QStringLiteral("通常のファイルではありません");
    } else if (info.size() > kMaxShowTemplateBytes) {
        reason = QStringLiteral("テンプレートとしては大きすぎます");
    } else {
        QFile file(path);
        reason = file.open(QIODevice::ReadOnly) ? QStringLiteral("読み込めません")
                                                : file.errorString();
    }
    throw QuiltraError(QStringLiteral("File"), 260,
        QStringLiteral("ファイル「%1」を開けませんでした: %2").arg(info.fileName(), reason));
}
