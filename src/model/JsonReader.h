#pragma once

#include <QByteArrayView>
#include <QString>

// A strict pull reader of JSON text for the large, repeated records of a
// project. Whatever it reads, QJsonDocument reads to the same values; at
// anything else (invalid text, escapes in keys, lenient forms Qt accepts,
// numbers out of range, deep nesting) it stops and reports a fault, and the
// caller reads the whole text with QJsonDocument instead. Each read returns
// false on a fault; after one, every call returns false.
class JsonReader final
{
public:
    enum class Kind { Object, Array, String, Number, Bool, Null, Invalid };

    explicit JsonReader(QByteArrayView text);

    bool failed() const { return m_failed; }
    // Offset of the next unread byte.
    qsizetype offset() const { return m_pos - m_begin; }
    // Kind of the next value.
    Kind peek();
    // True when only whitespace is left.
    bool atEnd();

    bool enterObject();
    // The next key of the object entered last, its colon read; false at the
    // closing brace (read) or on a fault. The key points into the text.
    bool nextKey(QByteArrayView& key);
    bool enterArray();
    // True when another element follows; false at the closing bracket (read)
    // or on a fault.
    bool nextElement();

    bool readString(QString& out);
    bool readNumber(double& out);
    bool readBool(bool& out);
    bool readNull();
    bool skipValue();

private:
    bool fail();
    void skipSpace();
    bool scanString(const char*& end, bool& escaped);
    bool skipValue(int depth);
    bool enter(char open);
    bool nextItem(char close);

    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    bool m_first = false;
    bool m_failed = false;
};
