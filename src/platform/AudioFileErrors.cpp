#include "platform/AudioFileErrors.h"

#include <QFileInfo>

namespace audiofile {

namespace {

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QuiltraError openError(const QString& path)
{
    return QuiltraError(kErrorDomain, OpenFailed,
                        QStringLiteral("音声ファイル「%1」を開けません。").arg(nameOf(path)));
}

QuiltraError noSoundError(const QString& path)
{
    return QuiltraError(kErrorDomain, NoSound,
        QStringLiteral("「%1」に読み込める音声がありません。").arg(nameOf(path)));
}

QuiltraError readError(const QString& path)
{
    return QuiltraError(kErrorDomain, ReadFailed,
                        QStringLiteral("音声ファイル「%1」を読み込めません。").arg(nameOf(path)));
}

QuiltraError writeError(const QString& path)
{
    return QuiltraError(kErrorDomain, WriteFailed,
                        QStringLiteral("音声ファイル「%1」に書き込めません。").arg(nameOf(path)));
}

QuiltraError unsupportedWriteFormat(const QString& path)
{
    return QuiltraError(kErrorDomain, UnsupportedFormat,
                        QStringLiteral("「%1」はこの形式では書き出せません。").arg(nameOf(path)));
}

QuiltraError tooManyChannelsError(const QString& path, int channels, int most)
{
    return QuiltraError(kErrorDomain, UnsupportedFormat,
        QStringLiteral("「%1」は%2チャンネルの音声です。読み込めるのは%3チャンネルまでです。")
            .arg(nameOf(path))
            .arg(channels)
            .arg(most));
}

} // namespace audiofile
