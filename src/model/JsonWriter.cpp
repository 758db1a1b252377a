#include "model/JsonWriter.h"

#include "platform/QuiltraError.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

// QJsonValue keeps whole numbers up to 2^53 as integers and prints them as such.
constexpr double kLargestExactInteger = 9007199254740992.0;

char hexDigit(unsigned value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

} // namespace

JsonWriter::JsonWriter(qsizetype expectedSize)
{
    m_out.resize(qMax<qsizetype>(expectedSize, 64));
    m_data = m_out.data();
}

void JsonWriter::reserve(qsizetype bytes)
{
    if (m_size + bytes <= m_out.size())
        return;
    m_out.resize(qMax(m_out.size() * 2, m_size + bytes));
    m_data = m_out.data();
}

// A key or a value follows a value: a comma goes between.
void JsonWriter::separate()
{
    if (m_size == 0)
        return;
    const char last = m_data[m_size - 1];
    if (last != '{' && last != '[' && last != ':')
        put(',');
}

void JsonWriter::beginObject()
{
    reserve(2);
    separate();
    put('{');
}

void JsonWriter::endObject()
{
    reserve(1);
    put('}');
}

void JsonWriter::beginArray()
{
    reserve(2);
    separate();
    put('[');
}

void JsonWriter::endArray()
{
    reserve(1);
    put(']');
}

void JsonWriter::putAscii(const char* text)
{
    const size_t length = std::strlen(text);
    reserve(static_cast<qsizetype>(length));
    std::memcpy(m_data + m_size, text, length);
    m_size += static_cast<qsizetype>(length);
}

void JsonWriter::key(const char* asciiKey)
{
    reserve(2);
    separate();
    put('"');
    putAscii(asciiKey);
    reserve(2);
    put('"');
    put(':');
}

void JsonWriter::key(QStringView key)
{
    reserve(1);
    separate();
    putEscaped(key);
    reserve(1);
    put(':');
}

void JsonWriter::string(QStringView text)
{
    reserve(1);
    separate();
    putEscaped(text);
}

// Quotes and escapes as Qt does: the short escapes, \u00XX for other control
// characters, UTF-8 for the rest and \uXXXX for a surrogate without its pair.
void JsonWriter::putEscaped(QStringView text)
{
    reserve(text.size() * 6 + 2);
    char* out = m_data + m_size;
    *out++ = '"';
    const char16_t* src = text.utf16();
    const char16_t* const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *out++ = static_cast<char>(u);
                continue;
            }
            *out++ = '\\';
            switch (u) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hexDigit(u >> 4);
                *out++ = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            *out++ = static_cast<char>(0xc0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = static_cast<char>(0xe0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (*src++ - 0xdc00);
            *out++ = static_cast<char>(0xf0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = hexDigit(u >> 12);
            *out++ = hexDigit((u >> 8) & 0xf);
            *out++ = hexDigit((u >> 4) & 0xf);
            *out++ = hexDigit(u & 0xf);
        }
    }
    *out++ = '"';
    m_size = out - m_data;
}

void JsonWriter::number(double value, const char* key)
{
    if (!std::isfinite(value))
        throw EncodingError(QString::fromLatin1(key));
    reserve(32);
    separate();
    putDouble(value);
}

// Qt's shortest form: the shortest digits that read back as the same double,
// in decimal or exponent notation, whichever is shorter (decimal on a tie);
// the exponent has a sign and at least two digits.
void JsonWriter::putDouble(double value)
{
    char* out = m_data + m_size;
    if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger) {
        out = std::to_chars(out, out + 32, static_cast<qint64>(value)).ptr;
        m_size = out - m_data;
        return;
    }

    // "d.ddde±x": the shortest digits and the decimal exponent.
    char scientific[32];
    const char* const sciEnd = std::to_chars(
        scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific)
                                   .ptr;
    char digits[20];
    int digitCount = 0;
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits[digitCount++] = *p;
    }
    int exponent = 0;
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, sciEnd, exponent);
    const int decpt = exponent + 1; // digits before the decimal point

    int bias = 4; // "e", the sign and two exponent digits
    if (digitCount <= decpt && digitCount > 1)
        ++bias; // the decimal form needs no point, the exponent form does
    else if (digitCount == 1 && decpt <= 0)
        --bias; // the other way round
    const bool decimal = decpt <= 0 ? 1 - decpt <= bias
        : decpt <= digitCount       ? true
                                    : decpt <= digitCount + bias;

    if (value < 0)
        *out++ = '-';
    if (!decimal) {
        *out++ = digits[0];
        if (digitCount > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, digitCount - 1);
            out += digitCount - 1;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            *out++ = '0';
        out = std::to_chars(out, out + 4, magnitude).ptr;
    } else if (decpt <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', -decpt);
        out += -decpt;
        std::memcpy(out, digits, digitCount);
        out += digitCount;
    } else if (decpt < digitCount) {
        std::memcpy(out, digits, decpt);
        out += decpt;
        *out++ = '.';
        std::memcpy(out, digits + decpt, digitCount - decpt);
        out += digitCount - decpt;
    } else {
        std::memcpy(out, digits, digitCount);
        out += digitCount;
        std::memset(out, '0', decpt - digitCount);
        out += decpt - digitCount;
    }
    m_size = out - m_data;
}

void JsonWriter::boolean(bool value)
{
    reserve(6);
    separate();
    putAscii(value ? "true" : "false");
}

void JsonWriter::raw(QByteArrayView json)
{
    reserve(json.size() + 1);
    separate();
    std::memcpy(m_data + m_size, json.data(), json.size());
    m_size += json.size();
}

QByteArray JsonWriter::take()
{
    m_out.truncate(m_size);
    m_data = nullptr;
    m_size = 0;
    return std::move(m_out);
}
