/*
 * Tests the live transcriber at three levels: its static functions on plain data, the heap use of
 * its ingest call, and whole takes with and without a model. For the heap test the program
 * replaces malloc, calloc and realloc and counts the calls of one chosen thread while a flag is
 * set. The take tests set a service, call start(), push audio in 10 ms buffers and then run the
 * event loop until the status, the waiting time or the lines change. Audio counts only between
 * start() and stop(), though a piece already in transcription still finishes after the stop.
 */
#include "platform/Defaults.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <pthread.h>

// Counts the heap allocations of a thread that asks for it: malloc and its kin are
// taken over for the whole test program and hand on to the C library's own.
extern "C" {
// glibc's own entry points. The replacements below must forward to these, since a call to malloc
// from inside malloc would recurse without end.
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* pointer, size_t size) noexcept;
}

namespace
{

// The counted thread, compared by its id: thread-local storage may not be ready for
// the first allocations of the program.
std::atomic<bool> g_counting { false };
// Not atomic, so it relies on order: it is written before the release store to g_counting and read
// only after an acquire load has seen true. Only one thread can be counted at a time.
pthread_t g_countedThread {};
// Relaxed increments are enough, because the counted thread is also the one that reads the total
// in allocationsOf.
std::atomic<int> g_allocations { 0 };

// Runs inside malloc, so nothing here may allocate. It has no caller in an AddressSanitizer build,
// hence the attribute.
[[maybe_unused]] void countAllocation()
{
    if (g_counting.load(std::memory_order_acquire)
        && pthread_equal(pthread_self(), g_countedThread))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts what the calling thread allocates while fn runs.
template <typename Fn> int allocationsOf(Fn&& fn)
{
    g_countedThread = pthread_self();
    // The counter is never reset, so the result is a difference: 3 before and 5 after gives 2.
    const int before = g_allocations.load();
    g_counting.store(true, std::memory_order_release);
    fn();
    g_counting.store(false, std::memory_order_release);
    return g_allocations.load() - before;
}

} // namespace

// AddressSanitizer owns malloc itself: there the count stays 0 and proves nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILTRA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUILTRA_ASAN)
// Clang announces the sanitizer through __has_feature, GCC through this macro. The first test is
// nested because a compiler without __has_feature could not parse both conditions in one #if.
#define QUILTRA_ASAN 1
#endif

#ifndef QUILTRA_ASAN
extern "C" {
// Symbols of the program take precedence over those of shared libraries, so allocations made
// inside Qt are counted too, as is operator new where it rests on malloc.
void* malloc(size_t size) noexcept
{
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc(pointer, size);
}
}
#endif

namespace
{

using Segment = LiveSpeechEngine::Segment;
using Entry = LiveTranscriber::LevelEntry;

// Levels are listed by channel index, one for each microphone: { 0.0f, 0.5f } means channel 0
// silent and channel 1 at 0.5.
Entry entry(double time, std::initializer_list<float> levels)
{
    Entry e;
    e.time = time;
    for (float l : levels)
        e.levels.append(l);
    return e;
}

// Speech from espeak-ng at 48 kHz as floats, through sox's raw output.
QList<float> speechSamples(const QString& folder, const QString& text, int rate)
{
    const QString wav = folder + QStringLiteral("/speech.wav"),
                  raw = folder + QStringLiteral("/speech.raw");
    // The raw output has no header and holds 32-bit floats in the machine's byte order, so it can
    // be copied straight into a float list. A failure at any step gives an empty list, which the
    // caller must check.
    if (!fixtures::speech(wav, text, rate)
        || !fixtures::run(QStringLiteral("sox"),
            { wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                raw }))
        return {};
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // Whole samples only: the division drops a trailing fragment, so 10 bytes would give 2 floats
    // and the copy below stays within the buffer.
    QList<float> out(bytes.size() / qsizetype(sizeof(float)));
    memcpy(out.data(), bytes.constData(), size_t(out.size()) * sizeof(float));
    return out;
}

// Feeds mono audio through the tap as a two-channel input in 10 ms buffers: channel 0
// carries the audio, channel 1 stays silent. Returns the recording time after it.
double feed(LiveTranscriber::AudioTap& tap, const QList<float>& audio, int rate, double time)
{
    // At 48000 Hz this is 480 frames. The rate must be at least 100, or the step would be 0 and
    // the loop would never advance.
    const qsizetype frames = rate / 100;
    QList<float> silent(frames, 0.0f);
    for (qsizetype at = 0; at < audio.size(); at += frames) {
        // The last buffer may be short: 1000 samples go out as 480, 480 and 40. Time advances by
        // the frames really sent, so it ends at size / rate and a later feed can carry on from it.
        const qsizetype n = std::min(frames, audio.size() - at);
        const float* planes[] = { audio.constData() + at, silent.constData() };
        tap(planes, 2, n, time);
        time += double(n) / rate;
    }
    return time;
}

// A transcriber whose model never loads: its repository is refused.
struct WithoutModel {
    // The order of the members matters. Each one uses those above it, and destruction runs
    // backwards, so the transcriber goes before the service it points to and the folder goes last.
    // The private defaults file keeps a model folder stored by other tests out of reach.
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    TranscriptionService service { defaults };
    LiveTranscriber live;
    WithoutModel()
    {
        defaults.setString(QStringLiteral("liveModelRepository"), QStringLiteral("../refused"));
        live.setService(&service);
    }
};

} // namespace

// Lets lists of these types travel through the test data table. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(LiveSpeechEngine::Segment)
Q_DECLARE_METATYPE(LiveTranscriber::LevelEntry)

class TestLiveTranscriber : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultsBecomeLines_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QList<Entry>>("history");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("channels"); // -1: none

        // Segment times count from the piece start, 10.0 in these rows. A segment from 0 to 1 s
        // therefore covers 10.0 to 11.0, where these levels add up to 0.01 for channel 0 and 0.9
        // for channel 1, so channel 1 wins.
        const QList<Entry> secondLoud { entry(10.0, { 0.0f, 0.5f }), entry(10.5, { 0.01f, 0.4f }) };
        const QList<Entry> oneMic { entry(10.0, { 0.5f }) };
        QTest::newRow("tokens removed")
            << QList<Segment> { { 0.0, 1.0, QStringLiteral("<|ja|><|0.00|> hello <|1.00|>") } }
            << secondLoud << QStringList { QStringLiteral("hello") } << QList<int> { 1 };
        QTest::newRow("only tokens or blanks make nothing") << QList<Segment> {
            { 0.0, 1.0, QStringLiteral("<|endoftext|>") }, { 1.0, 2.0, QStringLiteral(" \n ") }
        } << secondLoud << QStringList() << QList<int>();
        // The first two texts go although they end in a full stop or a note sign; the third, which
        // says more, is kept whole. It runs from 12.0 to 13.0, after the last level at 10.5, and
        // so has no channel.
        QTest::newRow("sign-off phrases dropped")
            << QList<Segment> { { 0.0, 1.0, QStringLiteral("ご視聴ありがとうございました。") },
                   { 1.0, 2.0, QStringLiteral("Thanks for watching♪") },
                   { 2.0, 3.0, QStringLiteral("おわり、また来週") } }
            << secondLoud << QStringList { QStringLiteral("おわり、また来週") }
            << QList<int> { -1 };
        // The level of 0.5 is loud enough, but with a single microphone there is nothing to tell
        // apart.
        QTest::newRow("one microphone has no channel")
            << QList<Segment> { { 0.0, 1.0, QStringLiteral("hello") } } << oneMic
            << QStringList { QStringLiteral("hello") } << QList<int> { -1 };
        QTest::newRow("equal sums go to the first")
            << QList<Segment> { { 0.0, 1.0, QStringLiteral("hello") } }
            << QList<Entry> { entry(10.2, { 0.3f, 0.3f }) }
            << QStringList { QStringLiteral("hello") } << QList<int> { 0 };
        // The segment covers 15.0 to 16.0, while the levels end at 10.5.
        QTest::newRow("no level in the window")
            << QList<Segment> { { 5.0, 6.0, QStringLiteral("hello") } } << secondLoud
            << QStringList { QStringLiteral("hello") } << QList<int> { -1 };
        // A tie at zero gives no channel, unlike the tie at 0.3 above, which goes to channel 0.
        QTest::newRow("all quiet") << QList<Segment> { { 0.0, 1.0, QStringLiteral("hello") } }
                                   << QList<Entry> { entry(10.2, { 0.0f, 0.0f }) }
                                   << QStringList { QStringLiteral("hello") } << QList<int> { -1 };
    }

    void resultsBecomeLines()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QList<Entry>, history);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, channels);
        const QStringList names { QStringLiteral("ホスト"), QStringLiteral("ゲスト") };
        const auto lines = LiveTranscriber::handleResult(segments, 10.0, history, names);
        // Has to come before the loop, which uses the line index on the expected lists as well.
        QCOMPARE(lines.size(), texts.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].text, texts[i]);
            QVERIFY(!lines[i].id.isNull());
            const int want = channels[i];
            QCOMPARE(lines[i].channelIndex, want < 0 ? std::nullopt : std::optional<int>(want));
            QCOMPARE(lines[i].channelName,
                want < 0 ? std::nullopt : std::optional<QString>(names[want]));
        }
        // Line times are the piece start plus the segment start.
        if (!lines.isEmpty() && texts.first() == QStringLiteral("hello") && segments.size() == 1)
            QCOMPARE(lines.first().time, 10.0 + segments.first().start);
    }

    // Channel 1 is the loudest at 0.9 but only one name is given: the index is kept and the name
    // stays empty, with no read past the end of the list.
    void channelBeyondTheNamesHasNoName()
    {
        const auto lines = LiveTranscriber::handleResult({ { 0.0, 1.0, QStringLiteral("hi") } },
            0.0, { entry(0.5, { 0.0f, 0.9f }) }, { QStringLiteral("ホスト") });
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].channelIndex, std::optional<int>(1));
        QCOMPARE(lines[0].channelName, std::optional<QString>());
    }

    void resamplesTo16k()
    {
        QList<float> ramp(44100);
        for (qsizetype i = 0; i < ramp.size(); ++i)
            ramp[i] = float(std::sin(double(i) * 0.05));
        const auto same = LiveTranscriber::resampleTo16k(ramp, 16000);
        QVERIFY(same);
        QCOMPARE(*same, ramp);
        const auto down = LiveTranscriber::resampleTo16k(ramp, 44100);
        QVERIFY(down);
        // One second of input should give about 16000 samples; the 32 allowed either way are 2 ms.
        QVERIFY2(std::abs(down->size() - 16000) <= 32, qPrintable(QString::number(down->size())));
        QVERIFY(!LiveTranscriber::resampleTo16k(ramp, 0));
    }

    void disabledOrUnlinkedTakesDoNothing()
    {
        // Two separate reasons keep a take from starting: first there is no service, then there is
        // one but the transcriber is disabled.
        LiveTranscriber live;
        live.start({ 0 }, { QStringLiteral("CH 1") }, QStringLiteral("en"), 48000);
        QVERIFY(!live.isActive()); // no service
        Defaults defaults;
        TranscriptionService service(defaults);
        live.setService(&service);
        live.setEnabled(false);
        live.start({ 0 }, { QStringLiteral("CH 1") }, QStringLiteral("en"), 48000);
        QVERIFY(!live.isActive());
        QVERIFY(live.statusText().isEmpty());
    }

    // The capture thread's call: no allocation (and so no lock inside the allocator)
    // however many microphones, however long the take, loaded model or not.
    void ingestNeverAllocates_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("seconds");
        QTest::newRow("two microphones") << 2 << 10;
        QTest::newRow("twelve microphones") << 12 << 10;
        // At 100 buffers a second this makes 60000 calls with no model to use up the audio, so
        // storage that grew with the take would show as allocations.
        QTest::newRow("ten minutes without a model") << 2 << 600;
    }
    void ingestNeverAllocates()
    {
        QFETCH(int, channels);
        QFETCH(int, seconds);
        WithoutModel setup;
        LiveTranscriber& live = setup.live;
        QList<int> mics;
        QStringList names;
        for (int c = 0; c < channels; ++c) {
            mics << c;
            names << QStringLiteral("CH %1").arg(c + 1);
        }
        live.start(mics, names, QStringLiteral("ja"), 48000);
        QVERIFY(live.isActive());

        const qsizetype frames = 480;
        // All buffers and plane pointers are built before counting starts, so only what ingest
        // itself allocates can be counted.
        std::vector<std::vector<float>> buffers(
            size_t(channels), std::vector<float>(frames, 0.25f));
        std::vector<const float*> planes;
        for (const auto& b : buffers)
            planes.push_back(b.data());
        // Starts at -1 so that a thread body that never ran could not pass for a count of 0.
        int allocations = -1;
        std::thread tap([&] {
            // Counting begins inside the new thread, which leaves out the cost of creating it.
            // Meanwhile the main thread sits in join() and runs no event loop, so ingest gets no
            // help from there.
            allocations = allocationsOf([&] {
                double time = 0;
                for (int i = 0; i < seconds * 100; ++i, time += 0.01)
                    live.ingest(planes.data(), channels, frames, time);
            });
        });
        tap.join();
        QCOMPARE(allocations, 0);
        live.stop();
    }

    void aTakeWithoutAModelWaitsAtMostAMinute()
    {
        WithoutModel setup;
        LiveTranscriber& live = setup.live;
        live.start({ 0, 1 }, { QStringLiteral("ホスト"), QStringLiteral("ゲスト") },
            QStringLiteral("ja"), 48000);
        // The load must have failed before any audio is fed, so that the whole take runs without a
        // model.
        QVERIFY(QTest::qWaitFor(
            [&] { return live.statusText() == QStringLiteral("モデルを読み込めませんでした"); },
            60000));
        auto tap = live.audioTap();
        const QList<float> second(48000, 0.1f);
        double time = 0;
        // Two seconds at a time, each drained before the next: three minutes in all.
        for (int i = 0; i < 90; ++i) {
            time = feed(tap, second, 48000, time);
            time = feed(tap, second, 48000, time);
            const double fed = time;
            // Waits until all the fed audio is counted, up to a minute: 20 s fed must show 20, but
            // 62 s fed need show only 60. The 1e-9 absorbs the rounding of many added 10 ms steps.
            QVERIFY(QTest::qWaitFor(
                [&] { return live.waitingSeconds() >= std::min(fed, 60.0) - 1e-9; }, 20000));
            // The upper bound leaves 5 s above the limit, so the waiting audio may pass it
            // slightly but must not keep growing.
            QVERIFY2(live.waitingSeconds() <= LiveTranscriber::kMaxPendingSeconds + 5.0 + 1e-9,
                qPrintable(QString::number(live.waitingSeconds())));
        }
        QVERIFY(live.lines().isEmpty());
        live.stop();
    }

    void spokenTakeBecomesLines()
    {
        QTemporaryDir dir;
        const int rate = 48000;
        const QList<float> speech = speechSamples(dir.path(), QStringLiteral("hello world"), rate);
        QVERIFY(!speech.isEmpty());
        // One second of silence goes in ahead of the speech, which is why the line times are later
        // expected between 0.5 and 3.0 s.
        QList<float> quiet(rate, 0.0f);

        Defaults defaults;
        TranscriptionService service(defaults);
        LiveTranscriber live;
        live.setService(&service);
        const QStringList names { QStringLiteral("ホスト"), QStringLiteral("ゲスト") };
        live.start({ 0, 1 }, names, QStringLiteral("en"), rate);
        QVERIFY(live.isActive());
        // Read before the event loop runs again, so the preparing status must already be set when
        // start() returns.
        QCOMPARE(live.statusText(), QStringLiteral("モデルを準備中…"));
        QVERIFY(QTest::qWaitFor(
            [&] { return live.statusText() == QStringLiteral("ライブ文字起こし中"); }, 60000));

        auto tap = live.audioTap();
        double time = feed(tap, quiet, rate, 0.0);
        time = feed(tap, speech, rate, time);
        // Less than 6 s waits: no piece is taken.
        QVERIFY(time < LiveTranscriber::kChunkSeconds);
        // Longer than one loop interval, so the loop has had its chance to take a piece and an
        // empty result means something.
        QTest::qWait(LiveTranscriber::kLoopIntervalMs + 500);
        QVERIFY(live.lines().isEmpty());
        QVERIFY(!live.isProcessing());

        // Adds silence a second at a time until the take is longer than one piece: from 2.5 s,
        // five rounds lead to 7.5 s.
        while (time < 7.0)
            time = feed(tap, quiet, rate, time);
        // The stop must fall within a transcription, so the test first waits to see one running.
        QVERIFY(QTest::qWaitFor([&] { return live.isProcessing(); }, 10000));
        // Stopping while the piece is in transcription still lands its lines.
        live.stop();
        QVERIFY(!live.isActive());
        QVERIFY(live.statusText().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !live.isProcessing(); }, 60000));
        QVERIFY(!live.lines().isEmpty());
        QString all;
        for (const auto& line : live.lines()) {
            all += line.text + QLatin1Char(' ');
            // The feed puts the speech on channel 0 and silence on channel 1, so each line must
            // carry the first name.
            QCOMPARE(line.channelIndex, std::optional<int>(0));
            QCOMPARE(line.channelName, std::optional<QString>(names[0]));
            QVERIFY2(line.time > 0.5 && line.time < 3.0, qPrintable(QString::number(line.time)));
        }
        // One of the two words is enough, since recognition of synthetic speech need not be
        // perfect.
        QVERIFY2(all.contains(QStringLiteral("hello")) || all.contains(QStringLiteral("world")),
            qPrintable(all));

        // After the stop, the tap is ignored and the lines stay.
        const auto kept = live.lines();
        // The tap fetched during the take can still be called after the stop; its audio must
        // simply have no effect.
        feed(tap, speech, rate, time);
        QTest::qWait(LiveTranscriber::kLoopIntervalMs + 500);
        QCOMPARE(live.lines().size(), kept.size());
    }
};

// The moc output included below defines the meta-object of the class above, so it has to come
// after that class.
QUILTRA_TEST_MAIN(TestLiveTranscriber)
#include "tst_LiveTranscriber.moc"
