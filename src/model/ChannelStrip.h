#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The mixer settings of one input channel, identified by its index. Only
// "index" and "name" are required; the rest default to a flat, open strip.
struct ChannelStrip {
    int index = 0;
    QString name;
    double trim = 1;
    double gain = 1;
    double pan = 0; // −1 left … +1 right
    bool isMuted = false;
    bool isSolo = false;
    double eqBass = 0; // dB
    double eqMid = 0;
    double eqTreble = 0;
    std::optional<double> denoiseAmount;

    // The strip a new recording gets for channel `index` of `channelCount` channels.
    static ChannelStrip defaultStrip(int index, int channelCount);
    static QList<ChannelStrip> defaultStrips(int count);

    static ChannelStrip fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const ChannelStrip&) const = default;
};
