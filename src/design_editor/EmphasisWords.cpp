#include "design_editor/EmphasisWords.h"

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// White space that is not a line break: spaces, tabs, ideographic space and the like.
bool isSpaceOnly(QChar c)
{
    return c.isSpace() && !isLineBreak(c);
}

} // namespace

bool emphasisWordsEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString emphasisEntryForButton(const QString& entry)
{
    qsizetype begin = 0;
    qsizetype end = entry.size();
    while (begin < end && isSpaceOnly(entry.at(begin)))
        ++begin;
    while (end > begin && isSpaceOnly(entry.at(end - 1)))
        --end;
    return entry.mid(begin, end - begin);
}

QString emphasisEntryToAdd(const QString& entry)
{
    return entry.trimmed();
}

bool canAddEmphasisWord(const VideoDesign& design, const QString& entry)
{
    const QString word = emphasisEntryToAdd(entry);
    if (word.isEmpty())
        return false;
    for (const QString& listed : design.emphasisWords) {
        if (emphasisWordsEqual(listed, word))
            return false;
    }
    return true;
}

void addEmphasisWord(VideoDesign& design, const QString& entry)
{
    if (canAddEmphasisWord(design, entry))
        design.emphasisWords.append(emphasisEntryToAdd(entry));
}

void removeEmphasisWord(VideoDesign& design, const QString& word)
{
    design.emphasisWords.removeIf(
        [&](const QString& listed) { return emphasisWordsEqual(listed, word); });
}
