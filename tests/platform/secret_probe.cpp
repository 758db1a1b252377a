// Tries to store a secret; prints the outcome. Exit 0 stored, 3 refused.
#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        SecretStore::write(QStringLiteral("com.velkmoor.Quiltra.test"), QStringLiteral("probe"),
                           QStringLiteral("probe-secret-秘密"));
        std::puts("stored");
        return 0;
    } catch (const QuiltraError& e) {
        std::printf("refused %d %s\n", e.code(), qPrintable(e.message()));
        return 3;
    }
}
