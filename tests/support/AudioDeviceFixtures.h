#pragma once

#include <QString>

// Sound devices for tests without a sound card (ALSA configuration in alsa/):
// a null playback device "studio_null", a playback-only device "studio_out" and a
// four-channel capture device "studio_mic4" (also the default input) that plays a
// raw file.
namespace fixtures {

inline const QString kTestCaptureDevice = QStringLiteral("studio_mic4");
inline const QString kTestPlaybackDevice = QStringLiteral("studio_null");
inline const QString kTestPlaybackOnlyDevice = QStringLiteral("studio_out");
constexpr int kTestCaptureChannels = 4;

// Points ALSA at the test configuration and the capture device at rawFile.
// Call before the first use of PortAudio in the process.
void useTestAudioDevices(const QString& rawFile);

// Raw S16_LE interleaved audio for the capture device: channel c is a sine of
// 300 + 200·c Hz at half scale, so every channel can be told apart.
bool multichannelRaw(const QString& path, double seconds, int channels = kTestCaptureChannels,
                     int sampleRate = 48000);

} // namespace fixtures
