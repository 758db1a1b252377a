/*
 * Connects the recording screen's outside calls to the hosting API, the microphone recorder, the
 * thermal state and the denoiser benchmark, and decides whether AI suggestions can be offered.
 */
#include "recording/RecordingServices.h"

#include "audio/Denoiser.h"
#include "audio/MicrophoneTakeRecorder.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"

// A set isAIAvailable has the last word, even when it says false. Otherwise a usable on-device
// model is enough without a session.
bool RecordingServices::aiAvailable() const
{
    if (isAIAvailable)
        return isAIAvailable();
    if (onDevice())
        return true;
    return sessionToken && sessionToken().has_value();
}

// Leaves isAIAvailable and both on-device members unset, so aiAvailable() depends on the session
// token alone.
RecordingServices RecordingServices::standard()
{
    RecordingServices s;
    s.sessionToken = [] { return HostingAPI::loadSessionToken(); };
    s.planTopics = [](const QString& token, const QString& episodeConcept,
                       const QStringList& existing, qint64 count) {
        return HostingAPI::planTopics(token, episodeConcept, existing, count);
    };
    s.fetchVoices = [](const QString& token) { return HostingAPI::fetchVoiceObjects(token); };
    s.sendVoices = [](const QString& token, const QList<QJsonObject>& voices) {
        // Best effort: a failed upload is tried again with the next registration.
        HostingAPI::saveVoices(token, voices);
    };
    s.makeVoiceRecorder = [] { return std::make_unique<MicrophoneTakeRecorder>(); };
    s.thermalState = [] { return thermal::currentState(); };
    s.benchmarkDenoiser = [] { return ::benchmarkDenoiser(); };
    return s;
}
