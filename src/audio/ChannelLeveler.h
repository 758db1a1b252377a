#pragma once

#include <QList>
#include <QString>

#include <optional>

// Speaking level of every channel of a recording and the linear gains that bring
// the active channels to one level. Stateless and synchronous: run on a worker.
namespace ChannelLeveler
{

struct ChannelLevel {
    double rmsDB = -120;
    bool active = false;
    bool operator==(const ChannelLevel&) const = default;
};

// One level per channel of the file; empty for a file without frames, channels or
// rate. Throws QuiltraError when the file cannot be opened or read.
QList<ChannelLevel> measure(const QString& path);
// From per-channel lists of 100 ms mean squares.
QList<ChannelLevel> levels(const QList<QList<float>>& blockMeanSquares);
// One optional linear gain per level: present only for active, not excluded channels.
QList<std::optional<double>> gains(const QList<ChannelLevel>& levels, const QList<bool>& excluded,
    std::optional<double> targetDB, bool boostOnly, double minimumGain, double maximumGain);

} // namespace ChannelLeveler
