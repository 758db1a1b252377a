#pragma once

#include <QList>
#include <QString>

#include <optional>

// How a camera stands: the automatic choice or a fixed clockwise angle. Kept as its
// raw text wherever it is chosen by tag.
enum class RotationSetting { Auto, Deg0, Deg90, Deg180, Deg270 };

// Every case, in picker order.
const QList<RotationSetting>& allRotationSettings();
QString rawValue(RotationSetting rotation);
// Nothing for any text that is not one of the five raw values (case matters).
std::optional<RotationSetting> rotationSettingFromRawValue(const QString& raw);
// Clockwise degrees. Auto follows how the camera is held; no camera here reports that,
// so it is upright (0).
int angleDegrees(RotationSetting rotation);
