#include "model/PhraseBreaker.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace
{

constexpr QChar kWordJoiner(0x2060);
constexpr QChar kZeroWidthSpace(0x200B);
constexpr int kCacheLimit = 500;

const std::array<QString, PhraseModel::kGroupCount>& groupNames()
{
    static const std::array<QString, PhraseModel::kGroupCount> names = { QStringLiteral("UW1"),
        QStringLiteral("UW2"), QStringLiteral("UW3"), QStringLiteral("UW4"), QStringLiteral("UW5"),
        QStringLiteral("UW6"), QStringLiteral("BW1"), QStringLiteral("BW2"), QStringLiteral("BW3"),
        QStringLiteral("TW1"), QStringLiteral("TW2"), QStringLiteral("TW3"),
        QStringLiteral("TW4") };
    return names;
}

// Phrases as lists of characters, so joining can put U+2060 between characters.
QList<QStringList> splitCharacters(const QString& text, const PhraseModel& model)
{
    const QStringList c = graphemeClusters(text);
    const qsizetype n = c.size();
    if (n == 0)
        return {};
    if (n == 1 || model.baseScore == 0.0)
        return { c };

    const QString empty;
    auto at = [&](qsizetype k) -> const QString& { return k >= 0 && k < n ? c[k] : empty; };
    auto weight
        = [&](int group, const QString& feature) { return model.groups[group].value(feature, 0); };

    QList<QStringList> phrases { QStringList { c[0] } };
    for (qsizetype i = 1; i < n; ++i) {
        const QString& p3 = at(i - 3);
        const QString& p2 = at(i - 2);
        const QString& p1 = at(i - 1);
        const QString& c0 = at(i);
        const QString& n1 = at(i + 1);
        const QString& n2 = at(i + 2);
        const qint64 uw = weight(0, p3) + weight(1, p2) + weight(2, p1) + weight(3, c0)
            + weight(4, n1) + weight(5, n2);
        const qint64 bw = weight(6, p2 + p1) + weight(7, p1 + c0) + weight(8, c0 + n1);
        const qint64 tw = weight(9, p3 + p2 + p1) + weight(10, p2 + p1 + c0)
            + weight(11, p1 + c0 + n1) + weight(12, c0 + n1 + n2);
        const double score = ((model.baseScore + double(uw)) + double(bw)) + double(tw);
        if (score > 0)
            phrases.append(QStringList { c0 });
        else
            phrases.last().append(c0);
    }
    return phrases;
}

QString joinPhrases(const QList<QStringList>& phrases)
{
    QString out;
    for (const QStringList& phrase : phrases) {
        if (!out.isEmpty())
            out.append(kZeroWidthSpace);
        out.append(phrase.join(kWordJoiner));
    }
    return out;
}

bool needsBreaks(const QString& text)
{
    // Two characters need at least two UTF-16 units; the grapheme count is checked
    // only for texts that pass the cheap tests.
    return text.size() >= 2 && containsJapanese(text) && graphemeClusters(text).size() >= 2;
}

const PhraseModel& sharedModel()
{
    static const PhraseModel model = loadPhraseModel();
    return model;
}

QMutex cacheMutex;
QHash<QString, QString> cache;

} // namespace

PhraseModel PhraseModel::fromJson(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};

    PhraseModel model;
    qint64 total = 0;
    const QJsonObject root = doc.object();
    for (auto group = root.begin(); group != root.end(); ++group) {
        if (!group.value().isObject())
            return {};
        const auto& names = groupNames();
        const auto found = std::find(names.begin(), names.end(), group.key());
        QHash<QString, qint64>* target
            = found == names.end() ? nullptr : &model.groups[found - names.begin()];
        const QJsonObject features = group.value().toObject();
        for (auto f = features.begin(); f != features.end(); ++f) {
            const QJsonValue v = f.value();
            // toInteger gives its fallback for anything that is not a whole number,
            // so two different fallbacks expose a non-integer.
            const qint64 a = v.toInteger(0);
            const qint64 b = v.toInteger(1);
            if (!v.isDouble() || a != b)
                return {};
            if (__builtin_add_overflow(total, a, &total))
                return {};
            if (target)
                target->insert(f.key(), a);
        }
    }
    model.baseScore = double(total) * -0.5;
    return model;
}

PhraseModel loadPhraseModel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return PhraseModel::fromJson(data);
}

QStringList graphemeClusters(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

bool containsJapanese(const QString& text)
{
    // Every range lies in the BMP, so UTF-16 units can be tested directly: a
    // surrogate never falls inside one.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF)
            || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF))
            return true;
    }
    return false;
}

QStringList splitIntoPhrases(const QString& text)
{
    return splitIntoPhrases(text, sharedModel());
}

QStringList splitIntoPhrases(const QString& text, const PhraseModel& model)
{
    QStringList out;
    for (const QStringList& phrase : splitCharacters(text, model))
        out.append(phrase.join(QString()));
    return out;
}

QString insertPhraseBreaks(const QString& text, const PhraseModel& model)
{
    if (!needsBreaks(text))
        return text;
    return joinPhrases(splitCharacters(text, model));
}

QString insertPhraseBreaks(const QString& text)
{
    if (!needsBreaks(text))
        return text;
    {
        QMutexLocker lock(&cacheMutex);
        const auto hit = cache.constFind(text);
        if (hit != cache.constEnd())
            return hit.value();
    }
    // Split outside the lock: the model is immutable and splitting is the slow part.
    const QString out = joinPhrases(splitCharacters(text, sharedModel()));
    QMutexLocker lock(&cacheMutex);
    if (cache.size() > kCacheLimit)
        cache.clear();
    cache.insert(text, out);
    return out;
}

int phraseBreakCacheCount()
{
    QMutexLocker lock(&cacheMutex);
    return int(cache.size());
}
