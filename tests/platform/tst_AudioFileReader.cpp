/*
 * Tests the audio file reader on files that sox, ffmpeg and a fixture helper generate while the
 * tests run. initTestCase builds one two-tone source and converts it to PCM and compressed files
 * in a temporary folder, which many of the slots then share. Samples are checked either against
 * ffmpeg's own decode of the same file or against a complete decode by a second reader. Other
 * slots make their own cut, joined, unreadable or many-channel files and expect whole frames or a
 * QuiltraError. A slot with a _data partner runs once for each row of that table.
 */
#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "support/FakeHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

// Every frame of the file, channel after channel.
std::vector<std::vector<float>> readAll(AudioFileReader& r, qint64 chunk = 4096)
{
    std::vector<std::vector<float>> out(size_t(r.channelCount()));
    // The buffer is sized once, from the channel count at the start, and reused for each read.
    AudioBuffer b(r.channelCount(), chunk);
    while (true) {
        // A read may return fewer frames than asked, typically at the end, so only the first n
        // frames of the buffer are appended. Zero means the end and is the only way out of the
        // loop besides an exception.
        const qint64 n = r.read(b, chunk);
        if (n == 0)
            break;
        for (int c = 0; c < r.channelCount(); ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), b.channel(c), b.channel(c) + n);
    }
    return out;
}

// Interleaved 32-bit float samples as another decoder (ffmpeg) produces them.
QByteArray decodeWithFfmpeg(const QString& path)
{
    // No rate or channel option is passed, so the output keeps those of the file. The exit code is
    // not looked at: a failed run shows up as short or empty output, which is why callers check
    // the size before they index into the samples.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-f"),
                                       QStringLiteral("f32le"), QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Asks ffprobe about the first audio stream. The nw=1 and nk=1 options drop the section wrappers
// and the key names, so a single entry comes back as its bare value, ready for toLongLong. If
// ffprobe fails to run, the result is an empty string.
QString probe(const QString& path, const QString& entries)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("a:0"), QStringLiteral("-show_entries"), entries,
             QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The src.* files are shared: slots may add files under names of their own but must not change
// these, because later slots still read them.
class TestAudioFileReader : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so files made in one slot remain for the following ones
    // and are deleted together at the end.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Qt Test calls this once before the other slots and runs none of them if it fails. The order
    // matters: src.wav comes first because the conversions take it as input, and src24.wav must
    // exist before the block that appends a chunk to it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 3 s + 125 frames of two tones, so nothing lines up with codec frames.
        QVERIFY(fixtures::run(QStringLiteral("sox"),
                              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                               QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                               QStringLiteral("16"), path(QStringLiteral("src.wav")),
                               QStringLiteral("synth"), QStringLiteral("144125s"),
                               QStringLiteral("sine"), QStringLiteral("440"),
                               QStringLiteral("sine"), QStringLiteral("1230"),
                               QStringLiteral("vol"), QStringLiteral("0.5")}));
        const QString src = path(QStringLiteral("src.wav"));
        QVERIFY(fixtures::run(QStringLiteral("sox"), {src, path(QStringLiteral("src.aiff"))}));
        QVERIFY(fixtures::run(QStringLiteral("sox"),
                              {src, QStringLiteral("-b"), QStringLiteral("24"),
                               path(QStringLiteral("src24.wav"))}));
        // Driven past full scale, so both extremes of the width occur.
        QVERIFY(fixtures::run(QStringLiteral("sox"),
            { src, QStringLiteral("-b"), QStringLiteral("24"), path(QStringLiteral("full24.wav")),
                QStringLiteral("vol"), QStringLiteral("4") }));
        // A chunk after the samples that must not be read as sound.
        {
            QFile in(path(QStringLiteral("src24.wav")));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            // The explicit length of 24 is needed because the bytes contain zeros, at which a
            // plain C string would end. It adds up as LIST, its size, INFO, ICMT, its size and
            // "abc" with its closing zero, 4 bytes each; the LIST size 0x10 counts the last 16.
            // The literal is split before "abc" because a, b and c are hex digits and would
            // otherwise extend the \x00 escape.
            bytes += QByteArray("LIST\x10\x00\x00\x00INFOICMT\x04\x00\x00\x00"
                                "abc",
                24);
            // The RIFF size excludes its own 8-byte header and is stored little-endian in bytes 4
            // to 7. It has to grow with the appended chunk, or the chunk would lie outside the
            // RIFF form.
            const quint32 riff = quint32(bytes.size() - 8);
            for (int i = 0; i < 4; ++i)
                bytes[4 + i] = char((riff >> (8 * i)) & 0xff);
            // The file object goes out of scope with this block, which closes it and flushes the
            // bytes before a reader opens the file.
            QFile out(path(QStringLiteral("trailing24.wav")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), qint64(bytes.size()));
        }
        // No codec is named, so ffmpeg picks its default for CAF; the table of pcmFilesReadExactly
        // expects that to be 16-bit PCM.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               src, path(QStringLiteral("src.caf"))}));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               src, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                               QStringLiteral("-b:a"), QStringLiteral("160k"),
                               path(QStringLiteral("src.mp3"))}));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               src, QStringLiteral("-c:a"), QStringLiteral("aac"),
                               QStringLiteral("-b:a"), QStringLiteral("160k"),
                               // Noise substitution is random by nature: no decoder
                               // repeats it sample for sample after a seek.
                               QStringLiteral("-aac_pns"), QStringLiteral("0"),
                               path(QStringLiteral("src.m4a"))}));
        // ADTS is a bare run of AAC frames with no field for total length or encoder priming,
        // unlike the M4A made from the same source.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               src, QStringLiteral("-c:a"), QStringLiteral("aac"),
                               QStringLiteral("-f"), QStringLiteral("adts"),
                               path(QStringLiteral("src.aac"))}));
        // Matroska stamps packets in milliseconds, never a sample exactly.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), src,
                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-aac_pns"),
                QStringLiteral("0"), path(QStringLiteral("src.mka")) }));
    }

    void pcmFilesReadExactly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("encoding");
        QTest::newRow("wav 16-bit") << "src.wav" << int(AudioFileFormat::Encoding::Pcm16);
        QTest::newRow("wav 24-bit") << "src24.wav" << int(AudioFileFormat::Encoding::Pcm24);
        QTest::newRow("wav 24-bit at full scale")
            << "full24.wav" << int(AudioFileFormat::Encoding::Pcm24);
        QTest::newRow("wav 24-bit, a chunk after the samples")
            << "trailing24.wav" << int(AudioFileFormat::Encoding::Pcm24);
        QTest::newRow("aiff") << "src.aiff" << int(AudioFileFormat::Encoding::Pcm16);
        QTest::newRow("caf") << "src.caf" << int(AudioFileFormat::Encoding::Pcm16);
    }
    // Compares the reader with ffmpeg sample by sample and without tolerance. That works because
    // 16-bit and 24-bit integers scaled by a power of two fit a 32-bit float without rounding.
    void pcmFilesReadExactly()
    {
        QFETCH(QString, file);
        QFETCH(int, encoding);
        AudioFileReader r(path(file));
        QCOMPARE(r.frameCount(), 144125);
        QCOMPARE(r.channelCount(), 2);
        QCOMPARE(r.sampleRate(), 48000.0);
        QCOMPARE(int(r.fileFormat().encoding), encoding);
        // 144125 is not a multiple of 1000, so the last of the 145 reads that deliver sound
        // returns only 125 frames.
        const auto frames = readAll(r, 1000);
        const QByteArray ref = decodeWithFfmpeg(path(file));
        // Frames times two channels times four bytes per float. This must come before the loop,
        // which indexes ref up to that size.
        QCOMPARE(qint64(ref.size()), 144125LL * 2 * 4);
        const float* f = reinterpret_cast<const float*>(ref.constData());
        // Holds the first differing frame, or -1 if there is none, so a failure reports where the
        // mismatch starts instead of one failure per sample. In the interleaved reference, frame i
        // has its left sample at 2 * i and its right one at 2 * i + 1.
        qint64 bad = -1;
        for (qint64 i = 0; i < 144125 && bad < 0; ++i)
            if (frames[0][size_t(i)] != f[2 * i] || frames[1][size_t(i)] != f[2 * i + 1])
                bad = i;
        QCOMPARE(bad, -1);
    }

    // A 24-bit WAV cut short in the middle of a frame reads as the whole frames before
    // the cut, the same samples the complete file starts with.
    void wavCutShortReadsItsWholeFrames()
    {
        QFile in(path(QStringLiteral("src24.wav")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        // The chunk id and its size field take 4 bytes each, so the samples start 8 bytes after
        // the id.
        const qsizetype data = whole.indexOf("data") + 8;
        // indexOf gives -1 when the id is missing, which makes data 7 and fails here.
        QVERIFY(data > 8);
        QFile out(path(QStringLiteral("cut24.wav")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // A stereo 24-bit frame takes 6 bytes. After 1000 frames the extra 4 bytes hold one whole
        // left sample and one byte of the right one, so frame 1001 is incomplete. The header still
        // announces the full length.
        out.write(whole.left(data + 1000 * 6 + 4));
        // Closed explicitly, since the buffered bytes must be on disk before the reader below
        // opens the file.
        out.close();

        AudioFileReader full(path(QStringLiteral("src24.wav")));
        const auto expected = readAll(full, 700);
        AudioFileReader cut(path(QStringLiteral("cut24.wav")));
        QCOMPARE(cut.frameCount(), 1000);
        // Reading 700 at a time splits the 1000 frames into 700 and 300, so the cut falls inside a
        // request and not at its edge.
        const auto frames = readAll(cut, 700);
        QCOMPARE(frames[0].size(), size_t(1000));
        for (size_t i = 0; i < 1000; ++i) {
            QCOMPARE(frames[0][i], expected[0][i]);
            QCOMPARE(frames[1][i], expected[1][i]);
        }
    }

    void compressedFrameCountIsExact_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp3 with encoder delay and padding") << "src.mp3";
        QTest::newRow("m4a with priming edit list") << "src.m4a";
        QTest::newRow("raw adts aac") << "src.aac";
        QTest::newRow("aac in matroska") << "src.mka";
    }
    // Checks the count in two steps: it must equal the number of frames actually read, and for MP3
    // and M4A also a value known from elsewhere, the source length or ffprobe's duration.
    void compressedFrameCountIsExact()
    {
        QFETCH(QString, file);
        AudioFileReader r(path(file));
        QCOMPARE(r.channelCount(), 2);
        QCOMPARE(r.sampleRate(), 48000.0);
        const auto frames = readAll(r);
        // The reported count is what actually comes out.
        QCOMPARE(qint64(frames[0].size()), r.frameCount());
        if (file.endsWith(QLatin1String(".mp3")))
            QCOMPARE(r.frameCount(), 144125); // LAME's gapless header restores the length
        // duration_ts counts ticks of the stream's time base. The comparison relies on one tick
        // being one sample frame.
        if (file.endsWith(QLatin1String(".m4a")))
            QCOMPARE(r.frameCount(), probe(path(file), QStringLiteral("stream=duration_ts"))
                                         .toLongLong());
        // Priming is gone: the first frames match another decoder's gapless output.
        const QByteArray ref = decodeWithFfmpeg(path(file));
        const float* f = reinterpret_cast<const float*>(ref.constData());
        // One stereo float frame is 8 bytes. The two decodes may differ in length, so only the
        // part they share is compared.
        const qint64 common = std::min<qint64>(ref.size() / 8, r.frameCount());
        // Without this lower bound an empty ffmpeg output would make the loop below run zero times
        // and pass.
        QVERIFY(common > 140000);
        // The ADTS file carries no priming information, so only its frame count is checked. For
        // the other files the left channel is compared, every second float of the reference.
        if (!file.endsWith(QLatin1String(".aac"))) {
            qint64 bad = -1;
            for (qint64 i = 0; i < common && bad < 0; ++i)
                if (frames[0][size_t(i)] != f[2 * i])
                    bad = i;
            QCOMPARE(bad, -1);
        }
    }

    void seekMatchesFullDecode_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp3") << "src.mp3";
        QTest::newRow("m4a") << "src.m4a";
        QTest::newRow("wav") << "src.wav";
        QTest::newRow("matroska") << "src.mka";
    }
    // One reader decodes the whole file as the reference while a second one jumps around in it.
    // After each jump the samples must equal the reference exactly, so a decoder that has not
    // settled after a seek is noticed.
    void seekMatchesFullDecode()
    {
        QFETCH(QString, file);
        AudioFileReader full(path(file));
        const auto all = readAll(full);
        const qint64 total = full.frameCount();
        AudioFileReader r(path(file));
        AudioBuffer b(2, 3000);
        // Far, near, backward and boundary targets, in this order.
        const qint64 targets[] = {100000, 1, 1023, 1024, 1105, 77777, 70000, 20000,
                                  total - 500, 4608, 0, 130000};
        // The same reader serves all targets, so each seek starts from what the previous read left
        // behind. For example, the read at 77777 ends at 80777 and the next target, 70000, lies
        // behind it; the read at total - 500 reaches the end, and 4608 must still work afterwards.
        for (qint64 t : targets) {
            r.seek(t);
            QCOMPARE(r.position(), t);
            const qint64 n = r.read(b, 3000);
            // Only the target total - 500 comes up short and yields 500 frames; the others have at
            // least 3000 left.
            QCOMPARE(n, std::min<qint64>(3000, total - t));
            for (int c = 0; c < 2; ++c)
                for (qint64 i = 0; i < n; ++i)
                    if (b.channel(c)[i] != all[size_t(c)][size_t(t + i)])
                        QFAIL(qPrintable(QStringLiteral("frame %1 after seek to %2 differs")
                                             .arg(t + i).arg(t)));
        }
        // A target past the end is clamped to the frame count instead of failing, and a read from
        // there returns 0, the same end signal readAll relies on.
        r.seek(total + 10);
        QCOMPARE(r.position(), total);
        QCOMPARE(r.read(b, 100), 0);
    }

    void movieSoundIsRead()
    {
        const QString movie = path(QStringLiteral("clip.mp4"));
        QVERIFY(fixtures::video(movie, 2.0));
        AudioFileReader r(movie);
        QCOMPARE(r.sampleRate(), 48000.0);
        QCOMPARE(r.channelCount(), 1);
        const auto frames = readAll(r);
        QCOMPARE(qint64(frames[0].size()), r.frameCount());
        // Two seconds at 48 kHz are 96000 frames. The margin leaves room for a little more than
        // one AAC frame of 1024 samples, since encoded sound need not end exactly with the
        // picture.
        QVERIFY(qAbs(r.frameCount() - 96000) < 1100);
        float peak = 0;
        for (float x : frames[0])
            peak = std::max(peak, std::fabs(x));
        // Correct counts alone would also fit a track decoded as silence.
        QVERIFY(peak > 0.05f);
    }

    void movieWithoutSoundFails()
    {
        const QString movie = path(QStringLiteral("silent.mp4"));
        QVERIFY(fixtures::video(movie, 1.0, 160, 120, false));
        // The constructor itself has to throw; QFAIL is reached only if it returns. An exception
        // of another type is not caught here and fails the test too.
        try {
            AudioFileReader r(movie);
            QFAIL("a movie without sound opened");
        } catch (const QuiltraError& e) {
            QVERIFY(e.message().contains(QStringLiteral("silent.mp4")));
        }
    }

    void unreadableFilesNameTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "nothing-here.wav" << QByteArray();
        QTest::newRow("garbage") << "garbage.m4a" << QByteArray(5000, 'x');
        // QByteArray("") is empty but not null, while the QByteArray() of the "missing" row is
        // null. The test uses that difference to tell a file of zero bytes from no file at all.
        QTest::newRow("empty") << "empty.wav" << QByteArray("");
    }
    void unreadableFilesNameTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        // The file object ends with this block, so the content is written out before the reader
        // opens it.
        if (!content.isNull()) {
            QFile f(path(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            AudioFileReader r(path(file));
            QFAIL("opened an unreadable file");
        } catch (const QuiltraError& e) {
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        }
    }

    // A stereo stream followed by a mono one in the same file: the reader stops
    // with an error naming the file instead of reading planes that are not there.
    void channelsDroppedMidStreamFailToRead_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("file");
        QTest::newRow("adts aac") << "aac" << "joined.aac";
        QTest::newRow("mp3") << "libmp3lame" << "joined.mp3";
    }
    void channelsDroppedMidStreamFailToRead()
    {
        QFETCH(QString, codec);
        QFETCH(QString, file);
        // Both formats are sequences of frames that each describe themselves, so appending the
        // bytes of a second file simply continues the stream. Containers with an index, such as
        // M4A, could not be joined this way.
        QByteArray joined;
        // Stereo must come first: the reader takes its channel count from the start of the file,
        // and the mono part then falls short of it. The count also prefixes the part's name, as in
        // 2-joined.aac.
        for (const QString& channels : {QStringLiteral("2"), QStringLiteral("1")}) {
            const QString part = path(channels + QLatin1Char('-') + file);
            QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("sine=f=440:d=1"),
                                   QStringLiteral("-ac"), channels, QStringLiteral("-c:a"),
                                   codec, part}));
            QFile f(part);
            QVERIFY(f.open(QIODevice::ReadOnly));
            joined += f.readAll();
        }
        QFile out(path(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(joined);
        out.close();

        try {
            AudioFileReader r(path(file));
            QCOMPARE(r.channelCount(), 2);
            // readAll has set up two channels by the time the mono half arrives, so the error has
            // to come out of a read in the middle of the loop.
            readAll(r);
            QFAIL("read a stream whose second half lacks a channel");
        } catch (const QuiltraError& e) {
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        }
    }

    // FFmpeg's streams are taken up to 7.1; libsndfile's PCM files with any count.
    void channelsBeyondSevenOneAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("readable");
        QTest::newRow("7.1 in a movie") << "eight.mov" << "pcm_s16le" << 8 << true;
        QTest::newRow("ten in a movie") << "ten.mov" << "pcm_s16le" << 10 << false;
        QTest::newRow("ten in wav") << "ten.wav" << "pcm_s16le" << 10 << true;
    }
    // Both outcomes share one try block. A file that opens must belong to a row marked readable,
    // and one that throws must not; the ten-channel pair shows that the container decides, not the
    // count alone.
    void channelsBeyondSevenOneAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(bool, readable);
        // One tone per channel: ffmpeg has no layout to spread one over ten.
        QStringList tones;
        // Channel c gets a tone of 220 * (c + 1) Hz, so ten channels run from 220 to 2200 Hz.
        // Joined with '|', each expression becomes one channel of aevalsrc.
        for (int c = 0; c < channels; ++c)
            tones << QStringLiteral("sin(%1*2*PI*t)").arg(220 * (c + 1));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("aevalsrc=%1:d=0.2:s=48000").arg(tones.join(u'|')),
                               QStringLiteral("-c:a"), codec, path(file)}));
        try {
            AudioFileReader r(path(file));
            QVERIFY(readable);
            QCOMPARE(r.channelCount(), channels);
            QCOMPARE(qint64(readAll(r)[0].size()), r.frameCount());
        } catch (const QuiltraError& e) {
            QVERIFY2(!readable, qPrintable(e.message()));
            // The code separates a deliberate refusal from other failures to open, and the message
            // must give both the file and its channel count.
            QCOMPARE(e.code(), int(audiofile::UnsupportedFormat));
            QVERIFY2(e.message().contains(file)
                         && e.message().contains(QStringLiteral("10チャンネル")),
                     qPrintable(e.message()));
        }
    }

    void playlistsCannotReachTheNetwork()
    {
        FakeHttpServer server;
        // Answers any request with success, so an attempt to fetch the segment would be served and
        // recorded rather than fail unnoticed.
        server.fallback([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response{200, {}, QByteArray(2000, '\0')};
        });
        const QString list = path(QStringLiteral("remote.m3u8"));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + server.baseUrl().toUtf8()
                + "/seg.aac\n#EXT-X-ENDLIST\n");
        f.close();
        // The braces matter: AudioFileReader(list) as a statement would declare a new variable
        // called list instead of constructing a reader from the path.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, AudioFileReader{list});
        // Runs the event loop briefly so that a connection already under way could still reach the
        // server and be counted before the check.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    void namesWithColonsAreLocalFiles()
    {
        // The last part of the path looks like a URL with a scheme, yet it is an ordinary file
        // name and must be opened as one.
        const QString odd = path(QStringLiteral("http:take.m4a"));
        QVERIFY(QFile::copy(path(QStringLiteral("src.m4a")), odd));
        AudioFileReader r(odd);
        QVERIFY(r.frameCount() > 140000);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output is included below, after the
// full class definition it needs.
QUILTRA_TEST_MAIN(TestAudioFileReader)
#include "tst_AudioFileReader.moc"
