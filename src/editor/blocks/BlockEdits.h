#pragma once

#include "editor/blocks/BlockListItems.h"
#include "model/PodProject.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The block list's project edits and the values its editors report. Pure functions
// run inside QuiltraDocument::updateProject; any thread.

inline constexpr double kMinimumBlockSeconds = 0.05;

// Clamps a proposed edge (start first, then end against the new start): sound blocks
// only to 0 and the minimum length, speech and silence also short of the
// neighbours' far edges. No change when the block is gone.
void trimBlock(PodProject& project, const QString& blockID, std::optional<double> newStart,
    std::optional<double> newEnd);
// Sets the block's focus region; a region given while focus is off turns it to auto.
void setBlockFocusRegion(
    PodProject& project, const QString& blockID, const std::optional<QString>& regionID);
void setBlocksDeleted(PodProject& project, const QSet<QString>& ids, bool deleted);
// Flips (toggle) or sets the first block with the id.
void toggleBlockDeleted(PodProject& project, const QString& blockID);
void setBlockText(PodProject& project, const QString& blockID, const QString& text);
void setBlockChannelGains(
    PodProject& project, const QString& blockID, const std::optional<QList<double>>& gains);

// The "block_delete" usage event.
QJsonObject blockDeleteEvent(
    bool restore, BlockKind kind, double seconds, const QString& method, int count);

// Gains of a block's channels: one value per entry of channels from initial, 1.0
// where it has none.
QList<double> fillChannelGains(
    const QList<ChannelInfo>& channels, const std::optional<QList<double>>& initial);
// What the gains editor reports: none when every gain is exactly 1, else
// totalChannels values with the edited channels in place.
std::optional<QList<double>> channelGainsReport(
    const QList<ChannelInfo>& channels, int totalChannels, const QList<double>& gains);
// "28%": truncated, never overflowing.
QString gainPercentText(double gain);
// Whether a block's own gains change anything (NaN counts as a change).
bool hasActiveChannelGains(const std::optional<QList<double>>& gains);

// A caption text as saved: whitespace and line breaks trimmed at both ends.
QString savedCaptionText(const QString& text);
