#include "audio/VoiceProfileStore.h"

#include "platform/Defaults.h"
#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>

VoiceProfileStore::VoiceProfileStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

std::optional<QList<VoiceProfile>> VoiceProfileStore::decodeStored() const
{
    const auto data = m_defaults.dataValue(kKey);
    if (!data)
        return QList<VoiceProfile>();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<VoiceProfile> out;
    try {
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject())
                return std::nullopt;
            out.append(VoiceProfile::fromStoredJson(v.toObject()));
        }
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return out;
}

QList<VoiceProfile> VoiceProfileStore::loadVoiceProfiles() const
{
    return decodeStored().value_or(QList<VoiceProfile>());
}

void VoiceProfileStore::saveVoiceProfiles(const QList<VoiceProfile>& profiles)
{
    QJsonArray array;
    try {
        for (const VoiceProfile& p : profiles)
            array.append(p.toStoredJson());
    } catch (const EncodingError&) {
        return;
    }
    // An unreadable list may still be the user's voices: keep it aside first.
    if (!decodeStored()) {
        if (const auto raw = m_defaults.dataValue(kKey))
            m_defaults.setData(kBackupKey, *raw);
    }
    m_defaults.setData(kKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    Q_EMIT profilesChanged();
}

std::optional<VoiceProfile> VoiceProfileStore::voiceProfile(const QString& name) const
{
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    for (const VoiceProfile& p : loadVoiceProfiles())
        if (p.name.normalized(QString::NormalizationForm_C) == wanted)
            return p;
    return std::nullopt;
}

QList<VoiceProfile> VoiceProfileStore::upsertVoiceProfile(const VoiceProfile& profile)
{
    // A list that failed to read must not reach the account as if it were empty.
    const bool storedListReadable = decodeStored().has_value();
    const QString key = profile.name.normalized(QString::NormalizationForm_C);
    QList<VoiceProfile> list = loadVoiceProfiles();
    list.removeIf([&](const VoiceProfile& p) {
        return p.name.normalized(QString::NormalizationForm_C) == key;
    });
    list.append(profile);
    saveVoiceProfiles(list);

    if (!storedListReadable || !sessionToken || !sendVoices)
        return list;
    const std::optional<QString> token = sessionToken();
    if (!token)
        return list;
    const QList<VoiceProfile> stored = loadVoiceProfiles();
    if (stored.isEmpty())
        return list;
    QList<QJsonObject> voices;
    try {
        for (const VoiceProfile& p : stored)
            voices.append(p.jsonObject());
    } catch (const EncodingError&) {
        return list;
    }
    sendVoices(*token, voices);
    return list;
}
