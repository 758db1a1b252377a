#include "support/MediaFixtures.h"

#include <QFile>
#include <QProcess>

namespace fixtures {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

bool tone(const QString& path, double seconds, double frequency, int sampleRate, int channels,
          double amplitude)
{
    return run(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(sampleRate),
                QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                QStringLiteral("16"), path, QStringLiteral("synth"), QString::number(seconds),
                QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
                QString::number(amplitude)});
}

bool silence(const QString& path, double seconds, int sampleRate, int channels)
{
    return run(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(sampleRate),
                QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                QStringLiteral("16"), path, QStringLiteral("trim"), QStringLiteral("0"),
                QString::number(seconds)});
}

bool speech(const QString& path, const QString& text, int sampleRate, const QString& voice)
{
    const QString raw = path + QStringLiteral(".espeak.wav");
    const bool ok = run(QStringLiteral("espeak-ng"),
                        { QStringLiteral("-v"), voice, QStringLiteral("-s"), QStringLiteral("130"),
                            QStringLiteral("-w"), raw, text })
        && run(QStringLiteral("sox"),
            { raw, QStringLiteral("-r"), QString::number(sampleRate), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path });
    QFile::remove(raw);
    return ok;
}

bool video(const QString& path, double seconds, int width, int height, bool withAudio)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=30:duration=%3")
                         .arg(width).arg(height).arg(seconds)};
    if (withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withAudio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    args << path;
    return run(QStringLiteral("ffmpeg"), args);
}

} // namespace fixtures
