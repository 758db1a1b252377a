// The sound library's index as stored in the settings. An index that reads is
// saved and reads back the same; one that does not is kept aside, byte for byte,
// before anything replaces it.
#include "fuzz/FuzzTarget.h"

#include "library/SoundPresetLibrary.h"
#include "platform/Defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    static Defaults defaults(fuzz::scratchFolder() + QStringLiteral("/sound-presets.json"));
    defaults.remove(kSoundPresetsBackupKey);
    defaults.setData(kSoundPresetsKey, input);

    const QList<SoundPreset> presets = loadSoundPresets(defaults);
    saveSoundPresets(defaults, presets);
    FUZZ_CHECK(loadSoundPresets(defaults) == presets, input);
    if (const auto backup = defaults.dataValue(kSoundPresetsBackupKey))
        FUZZ_CHECK(*backup == input && presets.isEmpty(), input);
    return 0;
}
