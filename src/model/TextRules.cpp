#include "model/TextRules.h"

#include <QStringList>

namespace
{

bool isSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isUnspacedScript(char32_t u)
{
    return (u >= 0x3040 && u <= 0x30FF) // hiragana, katakana
        || (u >= 0x31F0 && u <= 0x31FF) // katakana extensions
        || (u >= 0x3400 && u <= 0x4DBF) // CJK extension A
        || (u >= 0x4E00 && u <= 0x9FFF) // CJK unified ideographs
        || (u >= 0xF900 && u <= 0xFAFF) // CJK compatibility ideographs
        || (u >= 0xFF66 && u <= 0xFF9F) // half-width katakana
        || (u >= 0x20000 && u <= 0x3134F) // CJK extensions B–G
        || (u >= 0x0E00 && u <= 0x0EFF) // Thai, Lao
        || (u >= 0x1780 && u <= 0x17FF) // Khmer
        || (u >= 0x1000 && u <= 0x109F); // Myanmar
}

char32_t firstCodePoint(const QString& text)
{
    if (text.size() > 1 && text.at(0).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

char32_t lastCodePoint(const QString& text)
{
    const qsizetype n = text.size();
    if (n > 1 && text.at(n - 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(n - 2), text.at(n - 1));
    return text.at(n - 1).unicode();
}

} // namespace

bool isWrittenWithSpaces(const QString& language)
{
    const QString primary
        = language.trimmed().section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (primary.isEmpty())
        return false;
    static const QStringList unspaced { QStringLiteral("ja"), QStringLiteral("zh"),
        QStringLiteral("yue"), QStringLiteral("wuu"), QStringLiteral("th"), QStringLiteral("lo"),
        QStringLiteral("km"), QStringLiteral("my") };
    return !unspaced.contains(primary.toLower());
}

QString trimSpaces(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpace(text.at(from)))
        ++from;
    while (to > from && isSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString joinTexts(const QStringList& texts, const QString& language)
{
    if (!isWrittenWithSpaces(language))
        return trimSpaces(texts.join(QString()));
    // One space between words; none where Japanese or Chinese meets itself (a quoted
    // phrase in a language written with spaces).
    QString out;
    for (const QString& t : texts) {
        const QString part = t.simplified();
        if (part.isEmpty())
            continue;
        if (!out.isEmpty()
            && !(isUnspacedScript(lastCodePoint(out)) && isUnspacedScript(firstCodePoint(part))))
            out += QLatin1Char(' ');
        out += part;
    }
    return out;
}

QString joinWordTexts(const QList<WordTimestamp>& words, const QString& language)
{
    QStringList texts;
    texts.reserve(words.size());
    for (const WordTimestamp& w : words)
        texts.append(w.text);
    return joinTexts(texts, language);
}

bool textDiffersFromWords(const QString& text, const QList<WordTimestamp>& words)
{
    if (words.isEmpty())
        return false;
    const auto squeezed = [](const QString& s) {
        QString out;
        out.reserve(s.size());
        for (QChar c : s) {
            if (!c.isSpace())
                out.append(c);
        }
        return out;
    };
    QString joined;
    for (const WordTimestamp& w : words)
        joined += w.text;
    return squeezed(text) != squeezed(joined);
}

bool containsUnspacedScript(const QString& text)
{
    for (const char32_t u : text.toUcs4()) {
        if (isUnspacedScript(u))
            return true;
    }
    return false;
}

bool breaksLinesAtSpaces(const QString& text)
{
    return !containsUnspacedScript(text);
}
