#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Compact JSON text written straight into one buffer, byte for byte what
// QJsonDocument::toJson(Compact) prints for the same values: strings escaped
// as Qt escapes them, whole numbers up to 2^53 as integers, other numbers in
// Qt's shortest form. Commas are placed automatically. Keys are written in the
// order given, so callers give them sorted. One writer per text, on any thread.
class JsonWriter final
{
public:
    explicit JsonWriter(qsizetype expectedSize = 256);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A key that is plain ASCII without quotes, backslashes or control characters.
    void key(const char* asciiKey);
    void key(QStringView key);

    void string(QStringView text);
    // Throws EncodingError(key) for NaN and infinity, which JSON cannot hold.
    void number(double value, const char* key);
    void boolean(bool value);
    // A value already printed as compact JSON.
    void raw(QByteArrayView json);

    QByteArray take();

private:
    void reserve(qsizetype bytes);
    void put(char c) { m_data[m_size++] = c; }
    void putAscii(const char* text);
    void putEscaped(QStringView text);
    void putDouble(double value);
    void separate();

    QByteArray m_out;
    char* m_data = nullptr;
    qsizetype m_size = 0;
};
