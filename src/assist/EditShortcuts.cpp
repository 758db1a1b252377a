#include "assist/EditShortcuts.h"

#include "model/RecordId.h"
#include "model/TextRules.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace
{

// A silence must pass the length to keep by more than this to count as long.
constexpr double kSilenceSlack = 0.05;
// The shortest piece a run of words becomes.
constexpr double kMinPieceSeconds = 0.05;

const QSet<QString>& normalizedFillers()
{
    // Made once, thread-safe (a function-local static).
    static const QSet<QString> set = [] {
        const QStringList forms = normalizeFillerWords(fillerWords());
        return QSet<QString>(forms.cbegin(), forms.cend());
    }();
    return set;
}

// The word is played by the block: a trim may have left words outside its span,
// and the recogniser's words may reach a little past it.
bool isHeard(const WordTimestamp& w, const TranscriptBlock& block)
{
    return (w.end > block.start && w.start < block.end)
        || (w.start >= block.start && w.end <= block.end);
}

bool hasFiller(const TranscriptBlock& block)
{
    return std::any_of(block.words.cbegin(), block.words.cend(),
        [&block](const WordTimestamp& w) { return isHeard(w, block) && isFillerWord(w.text); });
}

// The edited list, with the pieces each split block became.
TranscriptBlockList edit(const TranscriptBlockList& blocks, bool removeFillers, bool trimSilence,
    double maxSilence, const QString& language, QHash<QString, QList<QString>>* pieces)
{
    TranscriptBlockList out;
    out.reserve(blocks.size());
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted) {
            out.append(block);
        } else if (block.kind == BlockKind::Silence) {
            TranscriptBlock copy = block;
            if (trimSilence && isLongSilence(block, maxSilence))
                copy.end = block.start + maxSilence;
            out.append(copy);
        } else if (block.kind == BlockKind::Speech && removeFillers && !block.words.isEmpty()
            && hasFiller(block)) {
            const TranscriptBlockList split = splitBlockAroundFillers(block, language);
            if (split.isEmpty()) {
                TranscriptBlock copy = block;
                copy.isDeleted = true;
                out.append(copy);
                continue;
            }
            out += split;
            if (pieces) {
                QList<QString>& ids = (*pieces)[block.id];
                for (const TranscriptBlock& piece : split)
                    ids.append(piece.id);
            }
        } else {
            out.append(block);
        }
    }
    return out;
}

} // namespace

const QStringList& fillerWords()
{
    static const QStringList words { QStringLiteral("えー"), QStringLiteral("ええと"),
        QStringLiteral("えっと"), QStringLiteral("えと"), QStringLiteral("えーと"),
        QStringLiteral("あの"), QStringLiteral("あのー"), QStringLiteral("あのう"),
        QStringLiteral("その"), QStringLiteral("そのー"), QStringLiteral("まあ"),
        QStringLiteral("まー"), QStringLiteral("なんか"), QStringLiteral("なんかー"),
        QStringLiteral("うーん"), QStringLiteral("んー"), QStringLiteral("あー"),
        QStringLiteral("んと") };
    return words;
}

QString normalizedWord(const QString& word)
{
    QString out = word.trimmed();
    out.remove(QChar(0x30FC)); // ー
    out.remove(QChar(0x301C)); // 〜
    out.remove(QChar(0x3001)); // 、
    out.remove(QChar(0x3002)); // 。
    return out;
}

QStringList normalizeFillerWords(const QStringList& words)
{
    QStringList out;
    out.reserve(words.size());
    for (const QString& w : words)
        out.append(normalizedWord(w));
    return out;
}

bool isFillerWord(const QString& word)
{
    const QString form = normalizedWord(word);
    return !form.isEmpty() && normalizedFillers().contains(form);
}

bool isLongSilence(const TranscriptBlock& block, double maxSilence)
{
    return block.kind == BlockKind::Silence && !block.isDeleted
        && std::max(block.end - block.start, 0.0) > maxSilence + kSilenceSlack;
}

qsizetype countLongSilences(const TranscriptBlockList& blocks, double maxSilence)
{
    return std::count_if(blocks.cbegin(), blocks.cend(),
        [maxSilence](const TranscriptBlock& b) { return isLongSilence(b, maxSilence); });
}

qsizetype countFillerWords(const TranscriptBlockList& blocks)
{
    qsizetype count = 0;
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted || block.kind != BlockKind::Speech)
            continue;
        for (const WordTimestamp& w : block.words) {
            if (isHeard(w, block) && isFillerWord(w.text))
                ++count;
        }
    }
    return count;
}

bool hasWordTimings(const TranscriptBlockList& blocks)
{
    return std::any_of(blocks.cbegin(), blocks.cend(),
        [](const TranscriptBlock& b) { return b.kind == BlockKind::Speech && !b.words.isEmpty(); });
}

TranscriptBlockList splitBlockAroundFillers(const TranscriptBlock& block, const QString& language)
{
    TranscriptBlockList pieces;
    QList<WordTimestamp> run;
    const auto close = [&] {
        if (run.isEmpty())
            return;
        TranscriptBlock piece;
        piece.id = newRecordId();
        // The words stop at the block's span: a piece never plays what a trim took out.
        piece.start = std::max(run.first().start, block.start);
        piece.end = std::max(std::min(run.last().end, block.end), piece.start + kMinPieceSeconds);
        piece.text = joinWordTexts(run, language);
        piece.words = run;
        piece.isDeleted = false;
        piece.kind = BlockKind::Speech;
        piece.speaker = block.speaker;
        piece.sourceFileName = block.sourceFileName;
        piece.channelGains = block.channelGains;
        piece.focusRegionID = block.focusRegionID;
        pieces.append(piece);
        run.clear();
    };
    for (const WordTimestamp& w : block.words) {
        if (!isHeard(w, block))
            continue;
        if (isFillerWord(w.text))
            close();
        else
            run.append(w);
    }
    close();
    return pieces;
}

TranscriptBlockList applyEditShortcuts(const TranscriptBlockList& blocks, bool removeFillers,
    bool trimSilence, double maxSilence, const QString& language)
{
    return edit(blocks, removeFillers, trimSilence, maxSilence, language, nullptr);
}

void applyEditShortcuts(
    PodProject& project, bool removeFillers, bool trimSilence, double maxSilence)
{
    QHash<QString, QList<QString>> pieces;
    project.blocks = edit(project.blocks, removeFillers, trimSilence, maxSilence,
        project.transcriptionLanguage, &pieces);
    if (pieces.isEmpty())
        return;
    for (BlockGroup& group : project.groups) {
        QList<QString> ids;
        for (const QString& id : std::as_const(group.blockIDs)) {
            const auto found = pieces.constFind(id);
            if (found == pieces.cend())
                ids.append(id);
            else
                ids += *found;
        }
        group.blockIDs = ids;
    }
}
