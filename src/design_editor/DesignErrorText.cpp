/*
 * Rethrows the captured exception so that the catch order picks the sentence; Qt's wrapper is
 * unwrapped by recursion first, and a wrapper holding no exception falls through to the general
 * sentence at the end.
 */
#include "design_editor/DesignErrorText.h"

#include "platform/QuiltraError.h"

#include <QUnhandledException>

QString designErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return designErrorText(wrapped.exception());
    } catch (const QuiltraError& e) {
        return e.message();
    } catch (const DecodingError&) {
        return QStringLiteral("データが正しい形式ではないため、読み込めませんでした。");
    } catch (const EncodingError&) {
        return QStringLiteral("データを書き出せませんでした。");
    } catch (...) {
    }
    return QStringLiteral("不明なエラーが発生しました。");
}
