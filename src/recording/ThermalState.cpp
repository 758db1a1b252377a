#include "recording/ThermalState.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace thermal
{

namespace
{

std::optional<qint64> readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

ThermalState stateOfTrip(const QString& type)
{
    if (type == QLatin1String("critical"))
        return ThermalState::critical;
    if (type == QLatin1String("hot"))
        return ThermalState::serious;
    if (type == QLatin1String("passive"))
        return ThermalState::fair;
    return ThermalState::nominal;
}

} // namespace

ThermalState currentState(const QString& root)
{
    ThermalState worst = ThermalState::nominal;
    const QDir folder(root);
    const QStringList zones = folder.entryList({ QStringLiteral("thermal_zone*") }, QDir::Dirs);
    for (const QString& zone : zones) {
        const QDir dir(folder.filePath(zone));
        const std::optional<qint64> temp = readNumber(dir.filePath(QStringLiteral("temp")));
        if (!temp)
            continue;
        for (int trip = 0;; ++trip) {
            const QString prefix = QStringLiteral("trip_point_%1_").arg(trip);
            const std::optional<qint64> limit
                = readNumber(dir.filePath(prefix + QStringLiteral("temp")));
            if (!limit)
                break;
            // Zero or negative trips are placeholders of disabled points.
            if (*limit <= 0 || *temp < *limit)
                continue;
            const ThermalState s
                = stateOfTrip(readText(dir.filePath(prefix + QStringLiteral("type"))));
            worst = std::max(worst, s);
        }
    }
    return worst;
}

} // namespace thermal
