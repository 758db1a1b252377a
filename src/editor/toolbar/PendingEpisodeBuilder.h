#pragma once

#include "hosting/PendingEpisode.h"
#include "model/PodProject.h"

#include <QString>

#include <optional>

// The episode handed to the publishing panel for an exported file: the project as it
// is now, timed on the edited show (deleted blocks and blocks of 0.01 s or less take
// no time). Nothing without a file. Pure.
std::optional<PendingEpisode> makePendingEpisode(
    const std::optional<QString>& exportedFile, const PodProject& project);

// "%02d:%02d:%02d" of whole seconds, hours not wrapped; zeros when not finite.
QString formatHMS(double seconds);
