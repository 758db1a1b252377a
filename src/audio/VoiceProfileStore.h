#pragma once

#include "audio/VoiceProfile.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

// The registered voices, kept as one list in the settings ("voiceProfiles") and
// mirrored to the user's hosting account after each registration: the account's list
// is read first and only added to, so voices that this computer lacks stay on the
// account. A stored value that cannot be read is kept under a backup key before
// anything replaces it. Main thread.
class VoiceProfileStore final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("voiceProfiles");
    static inline const QString kBackupKey = QStringLiteral("voiceProfiles.unreadable");

    // The hosting side, filled in by the application: the session token (nothing
    // when signed out), the account's list (a future that fails when the list cannot
    // be read) and the upload of a whole list. Unset means never upload.
    std::function<std::optional<QString>()> sessionToken;
    std::function<QFuture<QList<QJsonObject>>(const QString& token)> fetchVoices;
    std::function<void(const QString& token, const QList<QJsonObject>& voices)> sendVoices;

    explicit VoiceProfileStore(Defaults& defaults, QObject* parent = nullptr);

    // Empty when the value is missing or any element fails to read.
    QList<VoiceProfile> loadVoiceProfiles() const;
    // Writes the list; writes nothing when it cannot be encoded.
    void saveVoiceProfiles(const QList<VoiceProfile>& profiles);
    std::optional<VoiceProfile> voiceProfile(const QString& name) const;
    // Replaces every profile of the same name, appends this one last, saves, and
    // starts the upload when signed in. Returns the saved list.
    QList<VoiceProfile> upsertVoiceProfile(const VoiceProfile& profile);

    // The list sent to the account: the account's voices whose name is not among the
    // local ones, in their order, then the local list.
    static QList<QJsonObject> mergedForAccount(
        const QList<QJsonObject>& account, const QList<QJsonObject>& local);

Q_SIGNALS:
    void profilesChanged();

private:
    std::optional<QList<VoiceProfile>> decodeStored() const;

    Defaults& m_defaults;
};
