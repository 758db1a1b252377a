#pragma once

#include "audio/VoiceProfile.h"
#include "hosting/HostingAPIAI.h"
#include "model/PlannedTopic.h"
#include "recording/ThermalState.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VoiceTakeRecorder;

// What the recording screen and its sheets call outside the recorder and cameras: the
// hosting session and its AI and voice requests, the on-device language model, the
// voice recorder, the thermal state and the denoiser benchmark. standard() fills in
// the program's own; tests replace single members. Main thread.
struct RecordingServices {
    // The hosting session; nothing when signed out.
    std::function<std::optional<QString>()> sessionToken;
    // Whether AI topic suggestions can be offered, asked anew at each call. Unset: a
    // session token is stored.
    std::function<bool()> isAIAvailable;
    // The on-device language model. Unset means unavailable.
    std::function<bool()> deviceModelAvailable;
    std::function<QFuture<QList<PlannedTopic>>(
        const QString& theme, const QStringList& existing, int count)>
        suggestTopicsOnDevice;
    // POST "ai/plan".
    std::function<QFuture<QList<HostingAPI::TopicProposal>>(const QString& token,
        const QString& episodeConcept, const QStringList& existing, qint64 count)>
        planTopics;
    // The account's voices ("me/voices") and their upload.
    std::function<QFuture<QList<QJsonObject>>(const QString& token)> fetchVoices;
    std::function<void(const QString& token, const QList<QJsonObject>& voices)> sendVoices;
    std::function<std::unique_ptr<VoiceTakeRecorder>()> makeVoiceRecorder;
    std::function<ThermalState()> thermalState;
    // Seconds the denoiser needs for one second of audio; blocking.
    std::function<double()> benchmarkDenoiser;

    bool aiAvailable() const;
    bool onDevice() const { return deviceModelAvailable && deviceModelAvailable(); }

    static RecordingServices standard();
};
