#include "platform/DescribeError.h"

#include "platform/QuiltraError.h"

#include <QUnhandledException>

QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return describeError(wrapped.exception());
    } catch (const QuiltraError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("不明なエラーが発生しました。");
}
