#include "camera/RotationSetting.h"

const QList<RotationSetting>& allRotationSettings()
{
    static const QList<RotationSetting> all { RotationSetting::Auto, RotationSetting::Deg0,
        RotationSetting::Deg90, RotationSetting::Deg180, RotationSetting::Deg270 };
    return all;
}

QString rawValue(RotationSetting rotation)
{
    switch (rotation) {
    case RotationSetting::Auto:
        return QStringLiteral("auto");
    case RotationSetting::Deg0:
        return QStringLiteral("deg0");
    case RotationSetting::Deg90:
        return QStringLiteral("deg90");
    case RotationSetting::Deg180:
        return QStringLiteral("deg180");
    case RotationSetting::Deg270:
        return QStringLiteral("deg270");
    }
    return QString();
}

std::optional<RotationSetting> rotationSettingFromRawValue(const QString& raw)
{
    for (RotationSetting r : allRotationSettings())
        if (rawValue(r) == raw)
            return r;
    return std::nullopt;
}

int angleDegrees(RotationSetting rotation)
{
    switch (rotation) {
    case RotationSetting::Auto:
    case RotationSetting::Deg0:
        return 0;
    case RotationSetting::Deg90:
        return 90;
    case RotationSetting::Deg180:
        return 180;
    case RotationSetting::Deg270:
        return 270;
    }
    return 0;
}
