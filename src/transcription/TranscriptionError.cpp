#include "transcription/TranscriptionError.h"

namespace {

QString textFor(TranscriptionError::Kind kind)
{
    switch (kind) {
    case TranscriptionError::Kind::Busy:
        return QStringLiteral("別の文字起こしを実行中です。完了してからもう一度お試しください。");
    case TranscriptionError::Kind::RequiresNewerOS:
        return QStringLiteral("オンデバイス文字起こしは iOS 26 / iPadOS 26 以降が必要です。クラウド文字起こしをご利用ください。");
    case TranscriptionError::Kind::LocaleNotSupported:
        return QStringLiteral("この言語のオンデバイス文字起こしに対応していません。"
                              "「この端末の音声認識サーバーを設定」で音声認識サーバーを接続するか、"
                              "「サインインしてクラウドで文字起こし」をご利用ください。");
    case TranscriptionError::Kind::NoAudioTrack:
        return QStringLiteral("このメディアに音声トラックが見つかりませんでした。");
    }
    return {};
}

} // namespace

TranscriptionError::TranscriptionError(Kind kind)
    : QuiltraError(QStringLiteral("TranscriptionError"), int(kind), textFor(kind)), m_kind(kind)
{
}
