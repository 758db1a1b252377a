#include "platform/QuiltraError.h"

QuiltraError::QuiltraError(QString domain, int code, QString message)
    : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)),
      m_utf8(m_message.toUtf8())
{
}

QuiltraError::QuiltraError(int code, QString message)
    : QuiltraError(QStringLiteral("Quiltra"), code, std::move(message))
{
}

DecodingError::DecodingError(QString key, QString reason)
    : m_key(std::move(key)), m_reason(std::move(reason))
{
    m_utf8 = (QStringLiteral("cannot decode \"") + m_key + QStringLiteral("\"")
              + (m_reason.isEmpty() ? QString() : QStringLiteral(": ") + m_reason))
                 .toUtf8();
}

EncodingError::EncodingError(QString key) : m_key(std::move(key))
{
    m_utf8 = (QStringLiteral("cannot encode \"") + m_key + QStringLiteral("\": not a finite number"))
                 .toUtf8();
}
