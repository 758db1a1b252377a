#pragma once

#include "camera/RotationSetting.h"

#include <optional>

// One camera's own settings, held in memory by the capture engine for its lifetime.
// A camera without a record behaves as if it had a default one.
struct CameraTuning {
    // None: the engine's global rotation applies.
    std::optional<RotationSetting> rotation;
    // Flips the previews only; movies are never mirrored.
    bool mirror = false;
    // Carried along, applied and edited nowhere.
    double zoom = 1.0;
    float exposureBias = 0.0f;
    // The input channel of the person this camera films.
    std::optional<int> micChannel;

    bool operator==(const CameraTuning&) const = default;
};
