#pragma once

#include "hosting/CutRange.h"
#include "hosting/CutSuggestion.h"
#include "model/TranscriptBlock.h"
#include "platform/GenerationSchema.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>

// Thrown when no on-device language model answers (the setting is unset or its
// server did not list a model).
class CutDetectorError final : public QuiltraError
{
public:
    enum Case { unsupported = 1 };
    CutDetectorError();
};

// Spoken cut instructions ("ここカットで", "もう一回やり直します") found by the on-device
// language model, as ranges of blocks with their evidence phrase. Reads the block list
// it is given and never touches a document.
namespace CutDetector
{

// A chunk closes right after the line that takes its texts past this many characters.
inline constexpr qsizetype kChunkCharacters = 4000;

// The fixed instructions of every session.
QString instructions();
// The record asked for: CutSuggestionList of CutSuggestion.
GenerationSchema suggestionListSchema();

// The gate is the model's last probe, read here on the main thread; then one session
// per chunk, one after another, on a worker. Fails with CutDetectorError without a
// model and with the model's QuiltraError when a chunk fails (nothing partial).
QFuture<QList<CutRange>> detect(const LanguageModel& model, const TranscriptBlockList& blocks);
// The same, blocking, on a probed server.
QList<CutRange> detect(const LanguageModel::Server& server, const TranscriptBlockList& blocks,
    const std::atomic_bool* cancel = nullptr);

// The ranges an answer names, over the lines it was asked about (their positions in
// the block list, ascending): both ends must be positions asked about, and the range
// is every asked position between them, so it holds consecutive kept speech blocks of
// that chunk only; other suggestions are refused. Overlapping and repeated ranges merge
// into one, keeping the first phrase.
QList<CutRange> rangesFromAnswer(const QList<CutSuggestion>& answer, const QList<qsizetype>& asked,
    const TranscriptBlockList& blocks);

} // namespace CutDetector

// The blocks between a suggestion's two positions (either order, clipped to the list),
// with "カット指示" for an empty phrase; nothing when no block is covered. Serves the
// model's answers and the hosting service's alike.
std::optional<CutDetector::CutRange> makeCutRange(
    const CutSuggestion& suggestion, const TranscriptBlockList& blocks);
