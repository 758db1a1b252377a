#include "platform/PeerIdentity.h"

#include "platform/QuiltraError.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QtEndian>

#include <functional>
#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace
{

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

[[noreturn]] void fail()
{
    throw QuiltraError(60, QStringLiteral("通信用の証明書を作成できませんでした"));
}

void check(int rc)
{
    if (rc != 1)
        fail();
}

QByteArray pemOf(const std::function<int(BIO*)>& write)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail();
    check(write(bio.get()));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

PeerIdentity PeerIdentity::create(const QString& commonName)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail();
    std::unique_ptr<X509, X509Free> cert(X509_new());
    if (!cert)
        fail();
    check(X509_set_version(cert.get(), 2));
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial));
    serial[0] &= 0x7F; // a positive serial
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn)
        fail();
    ASN1_INTEGER* asn = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    if (!asn)
        fail();
    // A day back allows for clocks that differ between the two devices.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600))
        fail();
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.left(64).toUtf8();
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(cn.isEmpty() ? "peer" : cn.constData()), -1, -1, 0));
    check(X509_set_issuer_name(cert.get(), name));
    check(X509_set_pubkey(cert.get(), key.get()));
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        fail();

    const QByteArray certPem = pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    const QByteArray keyPem = pemOf([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    PeerIdentity identity;
    identity.m_certificate = QSslCertificate(certPem, QSsl::Pem);
    identity.m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (identity.m_certificate.isNull() || identity.m_key.isNull())
        fail();
    return identity;
}

QSslConfiguration PeerIdentity::tlsConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_certificate);
    config.setPrivateKey(m_key);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    return config;
}

QByteArray PeerIdentity::fingerprintOf(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
}

QByteArray PeerIdentity::newNonce()
{
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    check(RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes));
    return nonce;
}

QByteArray PeerIdentity::commitment(
    const QByteArray& inviterNonce, const QByteArray& inviterFingerprint)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("ov-pairing-commit"));
    hash.addData(inviterFingerprint);
    hash.addData(inviterNonce);
    return hash.result();
}

QString PeerIdentity::pairingCode(const QByteArray& fingerprintA, const QByteArray& fingerprintB,
    const QByteArray& inviterNonce, const QByteArray& cameraNonce)
{
    const bool aFirst = fingerprintA < fingerprintB;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("ov-pairing-2"));
    hash.addData(aFirst ? fingerprintA : fingerprintB);
    hash.addData(aFirst ? fingerprintB : fingerprintA);
    hash.addData(inviterNonce);
    hash.addData(cameraNonce);
    const QByteArray digest = hash.result();
    const quint32 value = qFromBigEndian<quint32>(digest.constData());
    return QStringLiteral("%1").arg(value % 1000000u, 6, 10, QLatin1Char('0'));
}
