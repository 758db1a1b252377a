#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A time stamp of the hosting service: an RFC 3339 date-time (full date, "T", full
// time, optional fractional seconds, "Z" or a ±hh:mm offset). Anything else, a date
// and time without a zone included, gives none.
std::optional<QDateTime> parseServerDate(const QString& text);
