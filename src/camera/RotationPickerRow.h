#pragma once

#include "camera/RotationSetting.h"

#include <QString>

// A rotation as a picker shows it: its Japanese label and the raw value it is tagged
// with, so a picker whose choice is that rotation (optional or not) shows it chosen.
struct RotationPickerRow {
    QString text;
    QString tag;
};

RotationPickerRow rotationPickerRow(RotationSetting rotation);