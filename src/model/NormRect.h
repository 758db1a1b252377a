#pragma once

#include <QJsonObject>

// A rectangle in fractions of the picture or frame it refers to, origin top
// left, y downward. Not clamped.
struct NormRect {
    double x = 0;
    double y = 0;
    double w = 1;
    double h = 1;

    static NormRect fromJson(const QJsonObject& obj); // every key required
    QJsonObject toJson() const;
    bool operator==(const NormRect&) const = default;
};
