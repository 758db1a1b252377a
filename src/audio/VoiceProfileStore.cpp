/*
 * Keeps the voice list as one JSON array that is read and written whole. Saving first encodes the
 * new list, then sets aside an unreadable old value, then writes and signals. Registering a voice
 * builds on loading and saving, and afterwards starts an upload whose result the caller does not
 * wait for. Names are compared through one normalising helper, both in the local list and in the
 * merge with the account.
 */
#include "audio/VoiceProfileStore.h"

#include "platform/Defaults.h"
#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace
{

// Canonically equivalent spellings are one name.
QString nameKey(const QString& name)
{
    // For example, か followed by a combining voiced mark becomes the single character が. Upper and
    // lower case stay different names.
    return name.normalized(QString::NormalizationForm_C);
}

} // namespace

VoiceProfileStore::VoiceProfileStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

// Tells two cases apart that loadVoiceProfiles merges: a missing value is an empty list, while a
// value that does not read is nothing. saveVoiceProfiles relies on the difference to decide
// whether a backup is due.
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
            // A single bad element fails the whole list, so a partly read list cannot be taken for
            // the full one and written back.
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
    // The whole list is encoded before the settings are touched; a failure leaves the old value in
    // place and sends no signal.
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
    // Sent after the write, so a slot that loads the list sees the new one.
    Q_EMIT profilesChanged();
}

std::optional<VoiceProfile> VoiceProfileStore::voiceProfile(const QString& name) const
{
    const QString wanted = nameKey(name);
    for (const VoiceProfile& p : loadVoiceProfiles())
        if (nameKey(p.name) == wanted)
            return p;
    return std::nullopt;
}

QList<VoiceProfile> VoiceProfileStore::upsertVoiceProfile(const VoiceProfile& profile)
{
    const QString key = nameKey(profile.name);
    QList<VoiceProfile> list = loadVoiceProfiles();
    // A replaced voice moves to the end: saving A again into A, B, C gives B, C, A.
    list.removeIf([&](const VoiceProfile& p) { return nameKey(p.name) == key; });
    list.append(profile);
    saveVoiceProfiles(list);

    // Calling an empty std::function throws, so the upload needs all three to be set.
    if (!sessionToken || !fetchVoices || !sendVoices)
        return list;
    const std::optional<QString> token = sessionToken();
    if (!token)
        return list;
    // Reads back what the settings hold, because the save may have written nothing.
    const QList<VoiceProfile> stored = loadVoiceProfiles();
    if (stored.isEmpty())
        return list;
    QList<QJsonObject> local;
    try {
        for (const VoiceProfile& p : stored)
            local.append(p.jsonObject());
    } catch (const EncodingError&) {
        return list;
    }
    // The local list may be short (it once failed to read, or this computer never
    // had the account's voices): what is sent adds to the account's list, and an
    // account list that does not read is never replaced.
    fetchVoices(*token)
        .then(this,
            [this, token = *token, local](const QList<QJsonObject>& account) {
                if (sendVoices)
                    sendVoices(token, mergedForAccount(account, local));
            })
        .onFailed(this, [] {});
    return list;
}

QList<QJsonObject> VoiceProfileStore::mergedForAccount(
    const QList<QJsonObject>& account, const QList<QJsonObject>& local)
{
    QSet<QString> localNames;
    for (const QJsonObject& v : local)
        localNames.insert(nameKey(v.value(QStringLiteral("name")).toString()));
    QList<QJsonObject> out;
    for (const QJsonObject& v : account) {
        const QJsonValue name = v.value(QStringLiteral("name"));
        // With A and B on the account and B and C here, the result is A, then the local B and C.
        // An entry without a text name cannot be matched and is kept.
        if (!name.isString() || !localNames.contains(nameKey(name.toString())))
            out.append(v);
    }
    out.append(local);
    return out;
}
