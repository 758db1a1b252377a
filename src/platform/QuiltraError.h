#pragma once

#include <QString>

#include <exception>

// A failure shown to the user: an error domain, a small numeric code and the
// Japanese sentence the user reads. Thrown inside a layer, caught where shown.
class QuiltraError : public std::exception {
public:
    QuiltraError(QString domain, int code, QString message);
    QuiltraError(int code, QString message); // domain "Quiltra"

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_domain;
    int m_code = 0;
    QString m_message;
    QByteArray m_utf8;
};

// Stored data that does not have the shape its reader requires; names the key.
class DecodingError : public std::exception {
public:
    explicit DecodingError(QString key, QString reason = QString());

    const QString& key() const { return m_key; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_key;
    QString m_reason;
    QByteArray m_utf8;
};

// A record that cannot be written as JSON (NaN or infinity); names the key.
class EncodingError : public std::exception {
public:
    explicit EncodingError(QString key);

    const QString& key() const { return m_key; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_key;
    QByteArray m_utf8;
};
