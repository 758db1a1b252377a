#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// This computer's identity towards nearby devices: a self-signed certificate and its
// key, made fresh for each run and never stored. Plain value; any thread.
class PeerIdentity final
{
public:
    // A new P-256 key and a certificate naming commonName. Throws QuiltraError when
    // the TLS library cannot make them.
    static PeerIdentity create(const QString& commonName);

    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& privateKey() const { return m_key; }
    QByteArray fingerprint() const { return fingerprintOf(m_certificate); }
    // TLS settings for either end: this identity, TLS 1.2 or later, and the other
    // side's certificate asked for but not checked against any authority (trust comes
    // from the pairing code and the fingerprint).
    QSslConfiguration tlsConfiguration() const;

    // SHA-256 of the certificate's DER form.
    static QByteArray fingerprintOf(const QSslCertificate& certificate);
    // The pairing exchange after the TLS handshake, so that someone relaying between
    // the two cannot pick what the code will be: the inviting computer sends a
    // commitment to a fresh nonce, the camera answers with its own nonce, then the
    // computer reveals its nonce and the camera checks it against the commitment.
    static constexpr int kNonceBytes = 32;
    static QByteArray newNonce();
    // The commitment to the inviter's nonce, bound to the inviter's certificate.
    static QByteArray commitment(
        const QByteArray& inviterNonce, const QByteArray& inviterFingerprint);
    // The 6-digit code both sides show before they trust each other: derived from
    // both fingerprints (the same in either order) and both nonces.
    static QString pairingCode(const QByteArray& fingerprintA, const QByteArray& fingerprintB,
        const QByteArray& inviterNonce, const QByteArray& cameraNonce);

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
