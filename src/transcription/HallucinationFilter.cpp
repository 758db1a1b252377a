/*
 * Recognises invented phrases by reducing a text to its bare wording and looking that up in a
 * fixed set. Only whole texts match, so a real sentence that merely contains one of the phrases is
 * kept.
 */
#include "transcription/HallucinationFilter.h"

#include <QSet>

namespace hallucination {

namespace {

const QSet<QString>& phrases()
{
    static const QSet<QString> set{
        QStringLiteral("ご視聴ありがとうございました"),
        QStringLiteral("ご視聴ありがとうございます"),
        QStringLiteral("ご覧いただきありがとうございました"),
        QStringLiteral("最後までご視聴いただきありがとうございました"),
        QStringLiteral("チャンネル登録をお願いします"),
        QStringLiteral("チャンネル登録よろしくお願いします"),
        QStringLiteral("おわり"),
        QStringLiteral("終わり"),
        QStringLiteral("本編はこちら"),
        QStringLiteral("次回もお楽しみに"),
        QStringLiteral("ありがとうございました"),
        QStringLiteral("Thanks for watching"),
        QStringLiteral("Thank you for watching"),
        QStringLiteral("Please subscribe"),
    };
    return set;
}

bool isEdgePunctuation(QChar c)
{
    static const QString set = QStringLiteral("。、!！?？♪…・");
    return set.contains(c);
}

} // namespace

// Narrows the range [from, to) from both ends and leaves punctuation inside the text alone:
// "♪おわり。" ends with from 1 and to 4, giving "おわり". Text made only of punctuation stops at from ==
// to and gives an empty string.
QString normalized(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype from = 0, to = trimmed.size();
    while (from < to && isEdgePunctuation(trimmed[from]))
        ++from;
    while (to > from && isEdgePunctuation(trimmed[to - 1]))
        --to;
    return trimmed.mid(from, to - from);
}

bool isArtefact(const QString& text)
{
    return phrases().contains(normalized(text));
}

} // namespace hallucination
