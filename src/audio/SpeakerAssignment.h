#pragma once

#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>

// Names the speaker of every speech block: the selected channel that is loudest
// over the block (RMS of 4096-frame windows). Blocks come back unchanged when there
// is nothing to decide. Throws QuiltraError when the file cannot be opened or read.
TranscriptBlockList assignSpeakers(TranscriptBlockList blocks, const QString& path,
    const QList<int>& selectedChannels, const QList<QString>& speakerNames);
