#pragma once

#include <QList>
#include <QString>

#include <optional>

// The voice signature of a short reading (channel 0): the average magnitude
// spectrum of its voiced frames, as 513 weights in [0, 1] with the loudest 1.
// Nothing when the file is unreadable, shorter than one frame or silent.
// Synchronous and CPU-bound: run on a worker.
std::optional<QList<float>> voiceSignature(const QString& path);
