#pragma once

#include "audio/VoiceTakeRecorder.h"

#include <memory>

// Records the default input device, mono at 44.1 kHz, to AAC in M4A: the capture
// callback fills a ring that a writer thread drains into the file. Main thread.
class MicrophoneTakeRecorder final : public VoiceTakeRecorder
{
public:
    MicrophoneTakeRecorder();
    ~MicrophoneTakeRecorder() override;

    void start(const QString& path) override;
    void stop() override;
    double currentTime() const override;
    double peakPower() const override;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
