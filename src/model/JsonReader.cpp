#include "model/JsonReader.h"

#include <charconv>
#include <cstring>

namespace
{

// Deeper values are left to QJsonDocument, which has its own limit.
constexpr int kMaxDepth = 64;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Length of the UTF-8 sequence starting at p (lead byte 0x80 or above), or 0
// when Qt's decoder refuses it: overlong forms, surrogates, past U+10FFFF.
int utf8Length(const char* p, const char* end)
{
    const auto at = [&](int i, unsigned lo = 0x80, unsigned hi = 0xbf) {
        if (p + i >= end)
            return false;
        const auto b = static_cast<unsigned char>(p[i]);
        return b >= lo && b <= hi;
    };
    const auto lead = static_cast<unsigned char>(*p);
    if (lead >= 0xc2 && lead <= 0xdf)
        return at(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned lo = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned hi = lead == 0xed ? 0x9f : 0xbf;
        return at(1, lo, hi) && at(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned lo = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned hi = lead == 0xf4 ? 0x8f : 0xbf;
        return at(1, lo, hi) && at(2) && at(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

JsonReader::JsonReader(QByteArrayView text)
    : m_begin(text.data())
    , m_pos(text.data())
    , m_end(text.data() + text.size())
{
}

bool JsonReader::fail()
{
    m_failed = true;
    m_pos = m_end;
    return false;
}

void JsonReader::skipSpace()
{
    while (m_pos != m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
        ++m_pos;
}

JsonReader::Kind JsonReader::peek()
{
    skipSpace();
    if (m_pos == m_end)
        return Kind::Invalid;
    switch (*m_pos) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Bool;
    case 'n':
        return Kind::Null;
    default:
        return *m_pos == '-' || isDigit(*m_pos) ? Kind::Number : Kind::Invalid;
    }
}

bool JsonReader::atEnd()
{
    skipSpace();
    return !m_failed && m_pos == m_end;
}

bool JsonReader::enter(char open)
{
    skipSpace();
    if (m_pos == m_end || *m_pos != open)
        return fail();
    ++m_pos;
    m_first = true;
    return true;
}

bool JsonReader::enterObject()
{
    return enter('{');
}

bool JsonReader::enterArray()
{
    return enter('[');
}

bool JsonReader::nextItem(char close)
{
    skipSpace();
    if (m_pos == m_end)
        return fail();
    if (*m_pos == close) {
        ++m_pos;
        m_first = false; // back in the parent, after at least one item
        return false;
    }
    if (m_first) {
        m_first = false;
        return true;
    }
    if (*m_pos != ',')
        return fail();
    ++m_pos;
    return true;
}

bool JsonReader::nextKey(QByteArrayView& key)
{
    if (!nextItem('}'))
        return false;
    skipSpace();
    const char* end = nullptr;
    bool escaped = false;
    if (!scanString(end, escaped) || escaped)
        return fail();
    key = QByteArrayView(m_pos + 1, end - m_pos - 1);
    m_pos = end + 1;
    skipSpace();
    if (m_pos == m_end || *m_pos != ':')
        return fail();
    ++m_pos;
    return true;
}

bool JsonReader::nextElement()
{
    return nextItem(']');
}

// Checks the string at m_pos (its opening quote) without decoding it: valid
// UTF-8, known escapes only, no raw control characters. `end` is its closing quote.
bool JsonReader::scanString(const char*& end, bool& escaped)
{
    if (m_pos == m_end || *m_pos != '"')
        return fail();
    const char* p = m_pos + 1;
    while (true) {
        if (p == m_end)
            return fail();
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c >= 0x80) {
            const int length = utf8Length(p, m_end);
            if (length == 0)
                return fail();
            p += length;
        } else if (c < 0x20) {
            return fail();
        } else if (c == '\\') {
            escaped = true;
            if (p + 1 == m_end)
                return fail();
            const char e = p[1];
            if (e == 'u') {
                if (m_end - p < 6 || !isHexDigit(p[2]) || !isHexDigit(p[3]) || !isHexDigit(p[4])
                    || !isHexDigit(p[5]))
                    return fail();
                p += 6;
            } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
                p += 2;
            } else {
                return fail();
            }
        } else {
            ++p;
        }
    }
    end = p;
    return true;
}

bool JsonReader::readString(QString& out)
{
    skipSpace();
    const char* end = nullptr;
    bool escaped = false;
    if (!scanString(end, escaped))
        return false;
    const char* p = m_pos + 1;
    m_pos = end + 1;
    if (!escaped) {
        out = QString::fromUtf8(p, end - p);
        return true;
    }
    // Each \uXXXX is one UTF-16 unit, as QJsonDocument reads it: a pair of
    // escaped surrogates makes one character, a lone one stays as it is.
    QString s;
    s.reserve(end - p);
    const char* run = p;
    while (p != end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        s.append(QString::fromUtf8(run, p - run));
        char16_t c = 0;
        switch (p[1]) {
        case 'b':
            c = u'\b';
            break;
        case 'f':
            c = u'\f';
            break;
        case 'n':
            c = u'\n';
            break;
        case 'r':
            c = u'\r';
            break;
        case 't':
            c = u'\t';
            break;
        case 'u':
            c = static_cast<char16_t>(
                hexValue(p[2]) << 12 | hexValue(p[3]) << 8 | hexValue(p[4]) << 4 | hexValue(p[5]));
            p += 4;
            break;
        default: // '"', '\\' or '/'
            c = static_cast<char16_t>(p[1]);
        }
        p += 2;
        s.append(QChar(c));
        run = p;
    }
    s.append(QString::fromUtf8(run, end - run));
    out = std::move(s);
    return true;
}

// Only the JSON number grammar; Qt reads these to the nearest double too.
bool JsonReader::readNumber(double& out)
{
    skipSpace();
    const char* p = m_pos;
    if (p != m_end && *p == '-')
        ++p;
    if (p == m_end || !isDigit(*p))
        return fail();
    if (*p == '0') {
        ++p;
    } else {
        while (p != m_end && isDigit(*p))
            ++p;
    }
    if (p != m_end && *p == '.') {
        ++p;
        if (p == m_end || !isDigit(*p))
            return fail();
        while (p != m_end && isDigit(*p))
            ++p;
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || !isDigit(*p))
            return fail();
        while (p != m_end && isDigit(*p))
            ++p;
    }
    // Out of range both ways (overflow, or underflow to zero) Qt refuses too.
    const auto [parsed, error] = std::from_chars(m_pos, p, out);
    if (error != std::errc() || parsed != p)
        return fail();
    if (out == 0)
        out = 0; // Qt keeps a zero as the integer 0, so "-0" reads as +0
    m_pos = p;
    return true;
}

bool JsonReader::readBool(bool& out)
{
    skipSpace();
    if (m_end - m_pos >= 4 && std::memcmp(m_pos, "true", 4) == 0) {
        m_pos += 4;
        out = true;
        return true;
    }
    if (m_end - m_pos >= 5 && std::memcmp(m_pos, "false", 5) == 0) {
        m_pos += 5;
        out = false;
        return true;
    }
    return fail();
}

bool JsonReader::readNull()
{
    skipSpace();
    if (m_end - m_pos >= 4 && std::memcmp(m_pos, "null", 4) == 0) {
        m_pos += 4;
        return true;
    }
    return fail();
}

bool JsonReader::skipValue()
{
    return skipValue(0);
}

bool JsonReader::skipValue(int depth)
{
    if (depth > kMaxDepth)
        return fail();
    switch (peek()) {
    case Kind::Object: {
        enterObject();
        QByteArrayView key;
        while (nextKey(key))
            skipValue(depth + 1);
        return !m_failed;
    }
    case Kind::Array:
        enterArray();
        while (nextElement())
            skipValue(depth + 1);
        return !m_failed;
    case Kind::String: {
        const char* end = nullptr;
        bool escaped = false;
        if (!scanString(end, escaped))
            return false;
        m_pos = end + 1;
        return true;
    }
    case Kind::Number: {
        double ignored = 0;
        return readNumber(ignored);
    }
    case Kind::Bool: {
        bool ignored = false;
        return readBool(ignored);
    }
    case Kind::Null:
        return readNull();
    case Kind::Invalid:
        break;
    }
    return fail();
}
