#include "assist/ShortCandidate.h"

#include "model/RecordId.h"
#include "model/TextRules.h"
#include "model/PhraseBreaker.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

constexpr qsizetype kMaxCandidates = 6;
constexpr qsizetype kTitleCharacters = 18;
constexpr qsizetype kPreviewCharacters = 70;
constexpr double kKeywordWeight = 2;
constexpr double kTopicBonus = 1.5;

struct SpeechEntry {
    const TranscriptBlock* block = nullptr;
    double outputStart = 0;
    double duration = 0;
};

double durationOf(const TranscriptBlock& block)
{
    const double d = block.end - block.start;
    return std::isfinite(d) && d > 0 ? d : 0;
}

// In a language written with spaces the cut goes back to the last space, so no word
// is cut (a first word longer than count is cut all the same).
QString firstCharacters(const QString& text, qsizetype count, bool spaced)
{
    const QStringList clusters = graphemeClusters(text);
    if (clusters.size() <= count)
        return text;
    qsizetype cut = count;
    if (spaced) {
        qsizetype space = count;
        while (space > 0 && !clusters.at(space).trimmed().isEmpty())
            --space;
        if (space > 0)
            cut = space;
    }
    const QString head = clusters.mid(0, cut).join(QString());
    return spaced ? trimSpaces(head) : head;
}

} // namespace

QList<ShortCandidate> findShortCandidates(const TranscriptBlockList& blocks,
    const QList<BlockGroup>& groups, const QStringList& keywords, double minDuration,
    double maxDuration, double targetDuration, const QString& language)
{
    const bool spaced = isWrittenWithSpaces(language);
    QList<SpeechEntry> speech;
    double t = 0;
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted)
            continue;
        const double d = durationOf(block);
        if (block.kind == BlockKind::Speech && !block.text.trimmed().isEmpty())
            speech.append({ &block, t, d });
        t += d;
    }
    if (speech.isEmpty())
        return {};

    QSet<QString> topicStarts;
    for (const BlockGroup& group : groups) {
        if (!group.blockIDs.isEmpty())
            topicStarts.insert(group.blockIDs.first());
    }
    QStringList folded;
    for (const QString& k : keywords) {
        const QString lower = k.toLower();
        if (!lower.isEmpty())
            folded.append(lower);
    }

    QList<ShortCandidate> candidates;
    const qsizetype n = speech.size();
    qsizetype s = 0;
    while (s < n) {
        double total = 0;
        qsizetype j = s;
        bool reached = false;
        for (; j < n; ++j) {
            total += speech.at(j).duration;
            if (total >= minDuration) {
                reached = true;
                break;
            }
        }
        if (!reached)
            break;
        while (j + 1 < n && total + speech.at(j + 1).duration <= maxDuration) {
            ++j;
            total += speech.at(j).duration;
        }

        ShortCandidate c;
        c.id = newRecordId();
        c.outputStart = speech.at(s).outputStart;
        c.duration = total;
        int hits = 0;
        QStringList texts;
        for (qsizetype i = s; i <= j; ++i) {
            const TranscriptBlock& block = *speech.at(i).block;
            c.blockIDs.append(block.id);
            texts.append(block.text);
            const QString lower = block.text.toLower();
            for (const QString& k : std::as_const(folded)) {
                if (lower.contains(k))
                    ++hits;
            }
        }
        const QString text = spaced ? joinTexts(texts, language) : texts.join(QString());
        const QString& first = c.blockIDs.first();
        const double bonus = topicStarts.contains(first) ? kTopicBonus : 0;
        const double closeness = targetDuration > 0
            ? 1 - std::min(1.0, std::fabs(total - targetDuration) / targetDuration)
            : 0;
        c.score = kKeywordWeight * hits + bonus + closeness;
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
            [&first](const BlockGroup& g) { return g.blockIDs.contains(first); });
        c.title = group != groups.cend() && !group->title.isEmpty()
            ? group->title
            : firstCharacters(text, kTitleCharacters, spaced);
        c.previewText = firstCharacters(text, kPreviewCharacters, spaced);
        candidates.append(c);
        s = j + 1;
    }

    std::stable_sort(candidates.begin(), candidates.end(),
        [](const ShortCandidate& a, const ShortCandidate& b) { return a.score > b.score; });
    if (candidates.size() > kMaxCandidates)
        candidates.resize(kMaxCandidates);
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const ShortCandidate& a, const ShortCandidate& b) {
            return a.outputStart < b.outputStart;
        });
    return candidates;
}
