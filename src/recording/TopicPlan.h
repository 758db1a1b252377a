#pragma once

#include "model/PlannedTopic.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

struct RecordingServices;

// Talk topics for the episode's theme from a language model: on this device when
// its model is available, else from the hosting service with the session token.
namespace topicplan
{

// The cloud route: fails with code 10 when signed out; topics as answered, not
// suggested-marked.
QFuture<QList<PlannedTopic>> requestTopicPlan(
    const RecordingServices& services, const QString& theme, const QStringList& existing);
// The route chosen at this moment.
QFuture<QList<PlannedTopic>> suggest(
    const RecordingServices& services, const QString& theme, const QStringList& existing);

} // namespace topicplan
