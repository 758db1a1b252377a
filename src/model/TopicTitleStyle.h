#pragma once

#include "model/TelopStyle.h"

#include <QJsonObject>

// Look and timing of chapter titles, the current topic's name on screen.
struct TopicTitleStyle {
    bool enabled = false;
    double holdSeconds = 3.5;
    bool alwaysOn = false;
    TelopStyle style = defaultStyle();

    // The caption style of a new chapter title: "topic", at the top, larger,
    // on a solid band, without outline.
    static TelopStyle defaultStyle();

    static TopicTitleStyle fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const TopicTitleStyle&) const = default;
};
