#pragma once

#include "model/BlockGroup.h"
#include "model/TranscriptBlock.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>

// Thrown by topic extraction and by the planner's generators.
class TopicExtractorError final : public QuiltraError
{
public:
    enum Case { unsupported = 1, noBlocks = 2 };
    explicit TopicExtractorError(Case c);
};

// A block sent to the model with its position in the whole list handed to extractTopics.
struct NumberedBlock {
    qsizetype n = 0;
    TranscriptBlock block;
};

// A chunk closes right after the block that takes its texts past this many characters.
inline constexpr qsizetype kTopicChunkCharacters = 4000;

// The record the model fills: TopicSegmentList of TopicSegment.
GenerationSchema topicSegmentListSchema();
QString topicExtractionInstructions();

// The transcript as titled topics. The gate (the model's last probe) is read here on the
// main thread; then one fresh session per chunk, one after another, on a worker. Fails
// with TopicExtractorError or with the model's error unchanged; nothing partial.
QFuture<QList<BlockGroup>> extractTopics(
    const LanguageModel& model, const TranscriptBlockList& blocks);
// The same, blocking, on a probed server.
QList<BlockGroup> extractTopics(const LanguageModel::Server& server,
    const TranscriptBlockList& blocks, const std::atomic_bool* cancel = nullptr);
// One chunk's groups in the model's order, ranges clamped to the chunk.
QList<BlockGroup> extractTopicsChunk(const LanguageModel::Server& server,
    const QList<NumberedBlock>& chunk, const std::atomic_bool* cancel = nullptr);
// The chunks' groups joined; a topic running on across a chunk boundary (its blocks
// neighbours in blocks) becomes one group under the earlier title.
QList<BlockGroup> makeTopicGroups(
    const QList<QList<BlockGroup>>& chunks, const TranscriptBlockList& blocks);
