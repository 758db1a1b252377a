#include "model/BlockSplit.h"

#include "model/PhraseBreaker.h"
#include "model/RecordId.h"
#include "model/TextRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace
{

// Positions in text where each grapheme cluster starts, then the end.
QList<qsizetype> graphemeBounds(const QString& text)
{
    QList<qsizetype> bounds { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next > bounds.last())
            bounds.append(next);
    }
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

// Where a line or a half may start inside text: word starts after spaces in a
// language written with spaces, phrase starts otherwise.
QList<qsizetype> innerBoundaries(const QString& text, bool spaced)
{
    QList<qsizetype> out;
    if (spaced) {
        for (qsizetype p = 1; p < text.size(); ++p) {
            if (text.at(p - 1).isSpace() && !text.at(p).isSpace())
                out.append(p);
        }
        return out;
    }
    qsizetype p = 0;
    const QStringList phrases = splitIntoPhrases(text);
    for (qsizetype i = 0; i + 1 < phrases.size(); ++i) {
        p += phrases.at(i).size();
        out.append(p);
    }
    return out;
}

// The character position (in grapheme clusters) a share of the text falls on, kept
// inside so that each half of a text of two or more characters keeps one.
qsizetype shareCut(qsizetype n, double share)
{
    const qsizetype k = qsizetype(double(n) * share);
    return std::min(std::max<qsizetype>(k, 1), std::max<qsizetype>(n - 1, 1));
}

// Cuts text at the boundary nearest to share of it; by characters when it has none.
qsizetype cutNearShare(const QString& text, double share, bool atBoundaries, bool spaced)
{
    const QList<qsizetype> bounds = graphemeBounds(text);
    const qsizetype n = bounds.size() - 1;
    if (n <= 0)
        return 0;
    const qsizetype target = shareCut(n, share);
    if (atBoundaries) {
        qsizetype best = -1;
        qsizetype bestDistance = 0;
        for (const qsizetype pos : innerBoundaries(text, spaced)) {
            const qsizetype index
                = std::lower_bound(bounds.cbegin(), bounds.cend(), pos) - bounds.cbegin();
            const qsizetype distance = std::abs(index - target);
            if (best < 0 || distance < bestDistance) {
                best = pos;
                bestDistance = distance;
            }
        }
        if (best > 0)
            return best;
    }
    return bounds.at(std::min(target, n));
}

qsizetype commonPrefix(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

qsizetype commonSuffix(const QString& a, const QString& b, qsizetype limit)
{
    qsizetype i = 0;
    while (i < limit && a.at(a.size() - 1 - i) == b.at(b.size() - 1 - i))
        ++i;
    return i;
}

// Where the edited text splits when the words split before tailWords: the same place
// when the edit lies elsewhere (the text around an edit is what was recognised),
// else the boundary nearest the split's share of the block's time.
qsizetype editedCut(const TranscriptBlock& block, const QList<WordTimestamp>& headWords,
    const QList<WordTimestamp>& tailWords, double share, const QString& language)
{
    const bool spaced = isWrittenWithSpaces(language);
    const QString& edited = block.text;
    if (!headWords.isEmpty() && !tailWords.isEmpty()) {
        const QString heard = joinWordTexts(block.words, language);
        const qsizetype headEnd = joinWordTexts(headWords, language).size();
        const qsizetype tailStart = heard.size() - joinWordTexts(tailWords, language).size();
        const qsizetype prefix = commonPrefix(heard, edited);
        const qsizetype suffix
            = commonSuffix(heard, edited, std::min(heard.size(), edited.size()) - prefix);
        qsizetype cut = -1;
        if (headEnd <= prefix)
            cut = headEnd;
        else if (tailStart >= heard.size() - suffix)
            cut = tailStart - heard.size() + edited.size();
        const QList<qsizetype> bounds = graphemeBounds(edited);
        if (cut > 0 && cut < edited.size() && bounds.contains(cut)
            && !trimSpaces(edited.left(cut)).isEmpty() && !trimSpaces(edited.mid(cut)).isEmpty())
            return cut;
    }
    return cutNearShare(edited, share, true, spaced);
}

// Words starting before t go to the head (ending by t at the latest), the rest to
// the tail, so every word stays inside its half.
void shareWordsAt(const QList<WordTimestamp>& words, double t, QList<WordTimestamp>& head,
    QList<WordTimestamp>& tail)
{
    for (WordTimestamp w : words) {
        if (w.start < t) {
            w.end = std::min(w.end, t);
            head.append(w);
        } else {
            tail.append(w);
        }
    }
}

} // namespace

BlockSplitResult splitBlockAt(const TranscriptBlock& block, double time, const QString& language)
{
    if (!(time > block.start + kSplitRangeSeconds && time < block.end - kSplitRangeSeconds))
        return { std::nullopt, BlockSplitRefusal::outsideBlock };

    const auto next = std::find_if(block.words.cbegin(), block.words.cend(),
        [time](const WordTimestamp& w) { return w.start >= time; });
    const bool byWord = next != block.words.cend() && next != block.words.cbegin();
    const double at = byWord ? next->start : time;
    if (at <= block.start + kSplitGuardSeconds || at >= block.end - kSplitGuardSeconds)
        return { std::nullopt, BlockSplitRefusal::tooNearBoundary };

    const bool spaced = isWrittenWithSpaces(language);
    const bool edited = textDiffersFromWords(block.text, block.words);
    const double share = (at - block.start) / std::max(block.end - block.start, 0.001);
    QString headText;
    QString tailText;
    QList<WordTimestamp> headWords;
    QList<WordTimestamp> tailWords;
    if (byWord) {
        const qsizetype i = next - block.words.cbegin();
        headWords = block.words.mid(0, i);
        tailWords = block.words.mid(i);
    } else if (edited) {
        shareWordsAt(block.words, at, headWords, tailWords);
    }
    if (byWord && !edited) {
        headText = joinWordTexts(headWords, language);
        tailText = joinWordTexts(tailWords, language);
    } else if (edited) {
        const qsizetype cut = editedCut(block, headWords, tailWords, share, language);
        headText = trimSpaces(block.text.left(cut));
        tailText = trimSpaces(block.text.mid(cut));
    } else {
        // Characters in proportion to time; the halves lose the words, which no
        // longer line up with a cut inside them.
        const qsizetype cut = cutNearShare(block.text, share, spaced, spaced);
        headText = block.text.left(cut);
        tailText = block.text.mid(cut);
        if (spaced) {
            headText = trimSpaces(headText);
            tailText = trimSpaces(tailText);
        }
    }

    BlockHalves halves { block, block };
    halves.first.end = at;
    halves.first.text = headText;
    halves.first.words = headWords;
    halves.second.id = newRecordId();
    halves.second.start = at;
    halves.second.text = tailText;
    halves.second.words = tailWords;
    return { halves, BlockSplitRefusal::none };
}

bool applyBlockHalves(PodProject& project, const BlockHalves& halves)
{
    for (qsizetype i = 0; i < project.blocks.size(); ++i) {
        if (project.blocks.at(i).id == halves.first.id) {
            project.blocks[i] = halves.first;
            project.blocks.insert(i + 1, halves.second);
            return true;
        }
    }
    return false;
}
