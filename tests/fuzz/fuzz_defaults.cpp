// The settings file. Every value reads as its own type or as absent; a file that
// is not a JSON object is kept aside as it was; after a write, a fresh reader of
// the file sees every value as it was.
#include "fuzz/FuzzTarget.h"

#include "platform/Defaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

// Everything one key reads as, in one comparable text.
QByteArray readings(const Defaults& d, const QString& key)
{
    QByteArray out = key.toUtf8() + ':';
    if (const auto v = d.boolValue(key))
        out += *v ? " true" : " false";
    if (const auto v = d.intValue(key))
        out += " int " + QByteArray::number(*v);
    if (const auto v = d.doubleValue(key))
        out += " double " + QByteArray::number(*v, 'g', 17);
    if (const auto v = d.stringValue(key))
        out += " string " + v->toUtf8();
    if (const auto v = d.dataValue(key))
        out += " data " + v->toBase64();
    if (const auto v = d.arrayValue(key))
        out += " array " + QJsonDocument(*v).toJson(QJsonDocument::Compact);
    if (const auto v = d.objectValue(key))
        out += " object " + QJsonDocument(*v).toJson(QJsonDocument::Compact);
    return out + '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/defaults.json");
    QFile::remove(path + QStringLiteral(".damaged"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        fuzz::fail("cannot write the input");
    file.close();

    Defaults defaults(path);
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    QStringList keys = doc.object().keys();
    keys.append(QStringLiteral("soundPresets"));
    keys.removeAll(QStringLiteral("fuzz.written"));
    QByteArray before;
    for (const QString& key : keys)
        before += readings(defaults, key);

    if (!doc.isObject()) {
        QFile damaged(path + QStringLiteral(".damaged"));
        FUZZ_CHECK(damaged.open(QIODevice::ReadOnly) && damaged.readAll() == input, input);
    }

    defaults.setBool(QStringLiteral("fuzz.written"), true);
    const Defaults reread(path);
    QByteArray after;
    for (const QString& key : keys)
        after += readings(reread, key);
    FUZZ_CHECK(before == after, input + "\n--- before:\n" + before + "--- after:\n" + after);
    return 0;
}
