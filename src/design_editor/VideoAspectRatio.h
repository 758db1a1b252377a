#pragma once

#include <QFuture>
#include <QSize>
#include <QString>

#include <optional>

// Width ÷ height of a movie's displayed picture: its first video track's stored
// size turned by its display rotation. Used for the canvas's natural ratio and
// for fitting a person frame to its camera.

// The displayed ratio of a stored size turned clockwise by rotationDegrees; none
// when the turned picture is 1 pixel or less on either side.
std::optional<double> displayAspectRatio(QSize stored, double rotationDegrees);

// Probes the movie at path on the calling thread; every failure gives none.
std::optional<double> probeVideoAspectRatio(const QString& path);

// The same, probed on a worker thread; never fails. Attach the continuation with
// a context object so that it dies with its receiver.
QFuture<std::optional<double>> videoAspectRatio(const QString& path);
