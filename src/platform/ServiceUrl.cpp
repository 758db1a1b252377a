#include "platform/ServiceUrl.h"

#include <QHostAddress>
#include <QUrl>

namespace serviceurl
{

bool isLoopback(const QUrl& url)
{
    if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool isAllowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
        && (scheme == QLatin1String("https")
            || (scheme == QLatin1String("http") && isLoopback(url)));
}

} // namespace serviceurl
