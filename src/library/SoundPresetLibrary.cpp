#include "library/SoundPresetLibrary.h"

#include "model/Json.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QtConcurrentRun>

#include <optional>

namespace
{

struct BundledSound {
    const char* resource;
    const char* displayName;
};

// Seeding order.
constexpr BundledSound kBundledSounds[] = {
    { "pon", "ポン" },
    { "confirm", "確定" },
    { "select", "選択" },
    { "click", "クリック" },
    { "chime", "チャイム" },
    { "question", "問いかけ" },
    { "gong", "ゴング" },
    { "error", "エラー" },
    { "whoosh_up", "ヒュン↑" },
    { "whoosh_down", "ヒュン↓" },
};

std::optional<QList<SoundPreset>> decode(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    try {
        return json::requireObjects<SoundPreset, QList<SoundPreset>>(doc.array(), kSoundPresetsKey);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The stored value as bytes when it is there but cannot be read as an index.
std::optional<QByteArray> unreadableStoredValue(const Defaults& defaults)
{
    if (!defaults.contains(kSoundPresetsKey))
        return std::nullopt;
    if (const auto data = defaults.dataValue(kSoundPresetsKey))
        return decode(*data) ? std::nullopt : data;
    if (const auto text = defaults.stringValue(kSoundPresetsKey))
        return text->toUtf8();
    if (const auto array = defaults.arrayValue(kSoundPresetsKey))
        return QJsonDocument(*array).toJson(QJsonDocument::Compact);
    if (const auto object = defaults.objectValue(kSoundPresetsKey))
        return QJsonDocument(*object).toJson(QJsonDocument::Compact);
    if (const auto number = defaults.doubleValue(kSoundPresetsKey))
        return QByteArray::number(*number);
    if (const auto flag = defaults.boolValue(kSoundPresetsKey))
        return QByteArray(*flag ? "true" : "false");
    return QByteArray("null");
}

} // namespace

QString soundPresetsDirectory()
{
    const QString path = AppPaths::applicationDataFolder() + QStringLiteral("/SoundPresets");
    QDir().mkpath(path);
    return path;
}

QList<SoundPreset> loadSoundPresets(const Defaults& defaults)
{
    const auto data = defaults.dataValue(kSoundPresetsKey);
    if (!data)
        return {};
    return decode(*data).value_or(QList<SoundPreset>());
}

void saveSoundPresets(Defaults& defaults, const QList<SoundPreset>& presets)
{
    const QByteArray encoded
        = QJsonDocument(json::writeObjects(presets)).toJson(QJsonDocument::Compact);
    if (const auto unreadable = unreadableStoredValue(defaults))
        defaults.setData(kSoundPresetsBackupKey, *unreadable);
    defaults.setData(kSoundPresetsKey, encoded);
}

namespace
{

// The entry for a source file, once the file is known to be one that can be copied.
SoundPreset newPreset(const QString& sourcePath, const QString& name, SoundPresetKind kind)
{
    const QString shown = QFileInfo(sourcePath).fileName();
    if (!QFileInfo::exists(sourcePath))
        throw QuiltraError(QStringLiteral("File"), 260,
            QStringLiteral("ファイル「%1」が見つかりません。").arg(shown));
    // A FIFO would hold the window until a writer came, a device would never end.
    if (!QFileInfo(sourcePath).isFile())
        throw QuiltraError(QStringLiteral("File"), 512,
            QStringLiteral("ファイル「%1」をサウンドライブラリにコピーできませんでした: "
                           "通常のファイルではありません")
                .arg(shown));
    const QString fileName
        = AppPaths::newUuidString() + QLatin1Char('.') + QFileInfo(sourcePath).suffix();
    return SoundPreset {
        .id = AppPaths::newUuidString(), .name = name, .kind = kind, .fileName = fileName
    };
}

// Any thread.
void copyIntoLibrary(const QString& sourcePath, const QString& fileName)
{
    const QString target = QDir(soundPresetsDirectory()).filePath(fileName);
    QFile source(sourcePath);
    if (!source.copy(target))
        throw QuiltraError(QStringLiteral("File"), 512,
            QStringLiteral("ファイル「%1」をサウンドライブラリにコピーできませんでした: %2")
                .arg(QFileInfo(sourcePath).fileName(), source.errorString()));
    // A copy keeps the source's mode; built-in sounds come from read-only resources.
    QFile::setPermissions(
        target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
}

void appendPreset(Defaults& defaults, const SoundPreset& preset)
{
    QList<SoundPreset> presets = loadSoundPresets(defaults);
    presets.append(preset);
    saveSoundPresets(defaults, presets);
}

} // namespace

SoundPreset importSoundPreset(
    Defaults& defaults, const QString& sourcePath, const QString& name, SoundPresetKind kind)
{
    const SoundPreset preset = newPreset(sourcePath, name, kind);
    copyIntoLibrary(sourcePath, preset.fileName);
    appendPreset(defaults, preset);
    return preset;
}

QFuture<SoundPreset> importSoundPresetInBackground(Defaults& defaults, const QString& sourcePath,
    const QString& name, SoundPresetKind kind, QObject* context)
{
    const SoundPreset preset = newPreset(sourcePath, name, kind);
    // The promise form hands the QuiltraError on as itself, not wrapped.
    return QtConcurrent::run([sourcePath, fileName = preset.fileName](QPromise<void>& promise) {
        try {
            copyIntoLibrary(sourcePath, fileName);
        } catch (...) {
            promise.setException(std::current_exception());
        }
    }).then(context, [&defaults, preset] {
        appendPreset(defaults, preset);
        return preset;
    });
}

void deleteSoundPreset(Defaults& defaults, const SoundPreset& preset)
{
    // A name that is not one plain file name counts as a missing file.
    if (const auto path = AppPaths::childPath(soundPresetsDirectory(), preset.fileName))
        QFile::remove(*path);
    QList<SoundPreset> presets = loadSoundPresets(defaults);
    presets.removeIf(
        [&](const SoundPreset& p) { return p.id.compare(preset.id, Qt::CaseInsensitive) == 0; });
    saveSoundPresets(defaults, presets);
}

void seedBundledSoundsIfNeeded(Defaults& defaults, const QString& resourceFolder)
{
    if (defaults.boolValue(kDidSeedSoundsKey, false))
        return;
    for (const BundledSound& sound : kBundledSounds) {
        const QString path = resourceFolder + QLatin1Char('/') + QLatin1String(sound.resource)
            + QStringLiteral(".m4a");
        if (!QFile::exists(path))
            continue;
        try {
            importSoundPreset(
                defaults, path, QString::fromUtf8(sound.displayName), SoundPresetKind::SoundEffect);
        } catch (const QuiltraError&) {
            // A built-in sound that cannot be copied is skipped, never retried.
        }
    }
    defaults.setBool(kDidSeedSoundsKey, true);
}
