#pragma once

#include <QString>

// How hot the machine runs, from the trip points of its thermal zones.
enum class ThermalState { nominal, fair, serious, critical };

namespace thermal
{

// Reads every zone under root ("/sys/class/thermal"): a zone at or past a "critical"
// trip is critical, past "hot" serious, past "passive" fair. Nominal when nothing
// can be read.
ThermalState currentState(const QString& root = QStringLiteral("/sys/class/thermal"));

} // namespace thermal
