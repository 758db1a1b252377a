// Voice profiles: the list stored in the settings and the objects the hosting
// service returns. A stored list that reads is saved and reads back the same; one
// that does not is kept aside before it is replaced. An account object that reads
// is written in the service's form and reads back the same from then on.
#include "fuzz/FuzzTarget.h"

#include "audio/VoiceProfile.h"
#include "audio/VoiceProfileStore.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    static Defaults defaults(fuzz::scratchFolder() + QStringLiteral("/voice-profiles.json"));
    static VoiceProfileStore store(defaults);
    defaults.remove(VoiceProfileStore::kBackupKey);
    defaults.setData(VoiceProfileStore::kKey, input);

    const QList<VoiceProfile> stored = store.loadVoiceProfiles();
    store.saveVoiceProfiles(stored);
    FUZZ_CHECK(store.loadVoiceProfiles() == stored, input);
    if (const auto backup = defaults.dataValue(VoiceProfileStore::kBackupKey))
        FUZZ_CHECK(*backup == input && stored.isEmpty(), input);

    const QJsonDocument doc = QJsonDocument::fromJson(input);
    QList<QJsonObject> account;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            continue;
        account.append(v.toObject());
        const auto once = VoiceProfile::fromJsonObject(v.toObject());
        if (!once)
            continue;
        const auto twice = VoiceProfile::fromJsonObject(once->jsonObject());
        FUZZ_CHECK(twice.has_value(), input);
        FUZZ_CHECK(VoiceProfile::fromJsonObject(twice->jsonObject()) == twice, input);
    }
    QList<QJsonObject> local;
    for (const VoiceProfile& p : stored)
        local.append(p.jsonObject());
    (void)VoiceProfileStore::mergedForAccount(account, local);
    return 0;
}
