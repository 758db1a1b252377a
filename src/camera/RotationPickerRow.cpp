#include "camera/RotationPickerRow.h"

RotationPickerRow rotationPickerRow(RotationSetting rotation)
{
    switch (rotation) {
    case RotationSetting::Auto:
        return { QStringLiteral("自動(持ち方に追従)"), rawValue(rotation) };
    case RotationSetting::Deg0:
        return { QStringLiteral("横(0°)"), rawValue(rotation) };
    case RotationSetting::Deg90:
        return { QStringLiteral("縦(90°)"), rawValue(rotation) };
    case RotationSetting::Deg180:
        return { QStringLiteral("横・反転(180°)"), rawValue(rotation) };
    case RotationSetting::Deg270:
        return { QStringLiteral("縦・反転(270°)"), rawValue(rotation) };
    }
    return {};
}
