#include "render/CaptionRenderer.h"

#include "model/PhraseBreaker.h"

QList<KaraokeWordInput> karaokeInputsFromWords(const QList<WordTimestamp>& words)
{
    QList<KaraokeWordInput> out;
    for (const WordTimestamp& word : words) {
        const QStringList chars = graphemeClusters(word.text);
        const qsizetype n = chars.size();
        const double d = std::max(0.0, word.end - word.start);
        for (qsizetype j = 0; j < n; ++j)
            out.append({ chars[j], word.start + double(j) * d / double(n),
                word.start + double(j + 1) * d / double(n) });
    }
    return out;
}

QList<KaraokeWordInput> karaokeWordInputs(
    const QString& text, const QList<WordTimestamp>& words, double duration)
{
    if (!words.isEmpty())
        return karaokeInputsFromWords(words);
    const QStringList chars = graphemeClusters(text.trimmed());
    const qsizetype n = chars.size();
    if (n == 0 || !(duration > 0.05))
        return {};
    QList<KaraokeWordInput> out;
    for (qsizetype i = 0; i < n; ++i)
        out.append(
            { chars[i], double(i) * duration / double(n), double(i + 1) * duration / double(n) });
    return out;
}
