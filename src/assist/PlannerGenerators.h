#pragma once

#include "model/PlannedTopic.h"
#include "platform/LanguageModel.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// Helpers for planning and running a recording, each one request to the on-device model.
// The QFuture forms read the gate on the main thread (TopicExtractorError::unsupported
// without a model, before anything is built) and ask on a worker; the model's errors pass
// on unchanged. None reads or writes a project.

// A planned topic not yet done, by its position in the project's whole list.
struct PendingTopic {
    int index = 0;
    QString title;
};

struct CoverageResult {
    QList<int> coveredIndices;
    QStringList newTopics;
    bool operator==(const CoverageResult&) const = default;
};

GenerationSchema topicPlanDraftSchema();
GenerationSchema keyPhraseDraftSchema();
GenerationSchema coverageDraftSchema();

// Talk themes for the show, new suggested topics; planned titles steer away.
QFuture<QList<PlannedTopic>> suggestTopics(
    const LanguageModel& model, const QString& theme, const QStringList& plannedTitles, int count);
QList<PlannedTopic> suggestTopics(const LanguageModel::Server& server, const QString& theme,
    const QStringList& plannedTitles, int count, const std::atomic_bool* cancel = nullptr);

// Cue-card lines that open up one topic, using the last words said.
QFuture<QStringList> generateKeyPhrases(
    const LanguageModel& model, const QString& topicText, const QString& recentText);
QStringList generateKeyPhrases(const LanguageModel::Server& server, const QString& topicText,
    const QString& recentText, const std::atomic_bool* cancel = nullptr);

// Which pending topics were talked through, and which new ones came up (at most 3).
QFuture<CoverageResult> assessCoverage(
    const LanguageModel& model, const QList<PendingTopic>& pending, const QString& recentText);
CoverageResult assessCoverage(const LanguageModel::Server& server,
    const QList<PendingTopic>& pending, const QString& recentText,
    const std::atomic_bool* cancel = nullptr);
