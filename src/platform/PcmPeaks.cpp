#include "platform/PcmPeaks.h"

#include "platform/AudioFileErrors.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pcmpeaks
{
namespace
{

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
// Bytes read at a time by each worker: few system calls, and a buffer that stays in
// the core's cache between the copy and the scan.
constexpr qint64 kReadBytes = qint64(256) << 10;
// The scan of 3-byte samples loads 4 bytes at a time.
constexpr qint64 kSlack = 4;

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 u64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

// A sample left-aligned in 32 bits, as the decoder scales it.
template <int Bytes>
qint32 sampleAt(const uchar* p)
{
    if constexpr (Bytes == 2)
        return qint32(qFromLittleEndian<qint16>(p)) * 65536;
    else if constexpr (Bytes == 3)
        return qint32(qFromLittleEndian<quint32>(p) << 8);
    else
        return qFromLittleEndian<qint32>(p);
}

// Smallest and largest sample of n samples as floats (exact for 16 and 24 bits,
// rounded as the decoder rounds 32), in eight lanes the compiler keeps in vector
// registers.
template <int Bytes>
void extremes(const uchar* p, qint64 n, float& lo, float& hi)
{
    float l[8];
    float h[8];
    std::fill(std::begin(l), std::end(l), lo);
    std::fill(std::begin(h), std::end(h), hi);
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j) {
            const float v = float(sampleAt<Bytes>(p + (i + j) * Bytes));
            l[j] = v < l[j] ? v : l[j];
            h[j] = v > h[j] ? v : h[j];
        }
    }
    for (; i < n; ++i) {
        const float v = float(sampleAt<Bytes>(p + i * Bytes));
        l[0] = v < l[0] ? v : l[0];
        h[0] = v > h[0] ? v : h[0];
    }
    lo = *std::min_element(std::begin(l), std::end(l));
    hi = *std::max_element(std::begin(h), std::end(h));
}

#if defined(__x86_64__) || defined(__i386__)
// Four samples a step in vector registers: 3-byte samples put in place by a byte
// shuffle (SSSE3, checked at run time), 2- and 4-byte ones with SSE2 alone.
template <int Bytes>
__attribute__((target("ssse3"))) inline __m128 fourAt(const uchar* at)
{
    if constexpr (Bytes == 3)
        return _mm_cvtepi32_ps(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
            _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11)));
    else if constexpr (Bytes == 2)
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(
            _mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
    else
        return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

template <int Bytes>
__attribute__((target("ssse3"))) void vectorExtremes(
    const uchar* p, qint64 n, float& lo, float& hi)
{
    __m128 l0 = _mm_set1_ps(lo), l1 = l0, h0 = _mm_set1_ps(hi), h1 = h0;
    qint64 i = 0;
    // The 3-byte load reads 4 bytes past its 12: the last step leaves them to the tail.
    const qint64 end = Bytes == 3 ? n - 8 - 2 : n - 8;
    for (; i <= end; i += 8) {
        const __m128 a = fourAt<Bytes>(p + i * Bytes);
        const __m128 b = fourAt<Bytes>(p + (i + 4) * Bytes);
        l0 = _mm_min_ps(l0, a);
        h0 = _mm_max_ps(h0, a);
        l1 = _mm_min_ps(l1, b);
        h1 = _mm_max_ps(h1, b);
    }
    alignas(16) float ls[4];
    alignas(16) float hs[4];
    _mm_store_ps(ls, _mm_min_ps(l0, l1));
    _mm_store_ps(hs, _mm_max_ps(h0, h1));
    lo = *std::min_element(std::begin(ls), std::end(ls));
    hi = *std::max_element(std::begin(hs), std::end(hs));
    if (i < n)
        extremes<Bytes>(p + i * Bytes, n - i, lo, hi);
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void extremesOf(int bytes, const uchar* p, qint64 n, float& lo, float& hi)
{
#if defined(__x86_64__) || defined(__i386__)
    if (hasSsse3()) {
        switch (bytes) {
        case 2:
            return vectorExtremes<2>(p, n, lo, hi);
        case 3:
            return vectorExtremes<3>(p, n, lo, hi);
        default:
            return vectorExtremes<4>(p, n, lo, hi);
        }
    }
#endif
    switch (bytes) {
    case 2:
        extremes<2>(p, n, lo, hi);
        break;
    case 3:
        extremes<3>(p, n, lo, hi);
        break;
    default:
        extremes<4>(p, n, lo, hi);
        break;
    }
}

float peakOf(float lo, float hi)
{
    // Scaling by a power of two is exact: the decoder's floats, to the bit.
    return std::max(hi, -lo) * (1.0f / 2147483648.0f);
}

void scan(const QString& path, const Layout& layout, qint64 first, qint64 total, qint64 perBin,
    QList<float>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw audiofile::openError(path);
    const qint64 frameBytes = qint64(layout.channelCount) * layout.bytesPerSample;
    if (!file.seek(layout.dataOffset + first * frameBytes))
        throw audiofile::readError(path);
    const qint64 blockFrames = std::max<qint64>(1, kReadBytes / frameBytes);
    std::vector<uchar> buffer(size_t(blockFrames * frameBytes + kSlack));
    qint64 remaining = total;
    float lo = 0;
    float hi = 0;
    qint64 count = 0;
    while (remaining > 0) {
        const qint64 want = std::min(remaining, blockFrames) * frameBytes;
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()), want);
        if (got < 0)
            throw audiofile::readError(path);
        const qint64 frames = got / frameBytes;
        for (qint64 i = 0; i < frames;) {
            const qint64 n = std::min(frames - i, perBin - count);
            extremesOf(layout.bytesPerSample, buffer.data() + i * frameBytes,
                n * layout.channelCount, lo, hi);
            count += n;
            i += n;
            if (count == perBin) {
                out.append(peakOf(lo, hi));
                lo = hi = 0;
                count = 0;
            }
        }
        remaining -= frames;
        if (got < want)
            break;
    }
    if (count > 0)
        out.append(peakOf(lo, hi));
}

} // namespace

std::optional<Layout> wavLayout(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    char head[12];
    if (file.read(head, 12) != 12 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return std::nullopt;

    Layout layout;
    std::optional<quint64> ds64DataSize;
    bool haveFormat = false;
    qint64 at = 12;
    // A bounded walk: a damaged header cannot keep it going.
    for (int chunks = 0; chunks < 64 && at + 8 <= fileSize; ++chunks) {
        char chunk[8];
        if (!file.seek(at) || file.read(chunk, 8) != 8)
            return std::nullopt;
        const quint32 size = u32(chunk + 4);
        const qint64 body = at + 8;
        if (std::memcmp(chunk, "ds64", 4) == 0 && rf64) {
            char ds[16];
            if (size < 16 || file.read(ds, 16) != 16)
                return std::nullopt;
            ds64DataSize = u64(ds + 8);
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[40] = {};
            if (size < 16 || file.read(fmt, std::min<qint64>(size, 40)) < 16)
                return std::nullopt;
            quint16 tag = u16(fmt);
            if (tag == kFormatExtensible) {
                // The sub-format's GUID begins with the plain format tag.
                if (size < 40)
                    return std::nullopt;
                tag = u16(fmt + 24);
            }
            const int channels = u16(fmt + 2);
            const quint32 rate = u32(fmt + 4);
            const int blockAlign = u16(fmt + 12);
            const int bits = u16(fmt + 14);
            if (tag != kFormatPcm || channels < 1 || rate < 1 || (bits != 16 && bits != 24 && bits != 32)
                || blockAlign != channels * bits / 8)
                return std::nullopt;
            layout.channelCount = channels;
            layout.sampleRate = rate;
            layout.bytesPerSample = bits / 8;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return std::nullopt;
            quint64 dataSize = size;
            if (rf64 && size == 0xFFFFFFFFu) {
                if (!ds64DataSize)
                    return std::nullopt;
                dataSize = *ds64DataSize;
            }
            // A file cut short (an interrupted recording) holds only what is there.
            const qint64 held = qint64(std::min<quint64>(dataSize, quint64(fileSize - body)));
            layout.dataOffset = body;
            layout.frameCount = held / (qint64(layout.channelCount) * layout.bytesPerSample);
            return layout;
        }
        at = body + qint64(size) + (size & 1);
    }
    return std::nullopt;
}

QList<float> binnedPeaks(const QString& path, const Layout& layout, qint64 first, qint64 total,
    qint64 framesPerBin, int maxWorkers)
{
    QList<float> out;
    if (total <= 0 || layout.channelCount < 1 || layout.bytesPerSample < 2)
        return out;
    framesPerBin = std::max<qint64>(1, framesPerBin);
    const qint64 bins = (total + framesPerBin - 1) / framesPerBin;
    // A part is worth a thread of its own from one read of frames on.
    const qint64 frameBytes = qint64(layout.channelCount) * layout.bytesPerSample;
    const qint64 byWork = std::max<qint64>(1, total * frameBytes / kReadBytes);
    const int workers = int(std::clamp<qint64>(std::min<qint64>(maxWorkers, byWork), 1, bins));
    out.reserve(bins);
    if (workers == 1) {
        scan(path, layout, first, total, framesPerBin, out);
        return out;
    }

    // Parts of whole bins; only the last may end in a partial one.
    std::vector<QList<float>> parts(workers);
    std::vector<std::exception_ptr> errors(workers);
    const auto run = [&](int p) {
        try {
            const qint64 from = bins * p / workers * framesPerBin;
            const qint64 to = std::min(total, bins * (p + 1) / workers * framesPerBin);
            scan(path, layout, first + from, to - from, framesPerBin, parts[p]);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (int p = 1; p < workers; ++p)
        threads.emplace_back(run, p);
    run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    // A part that came short ends the list, as one sequential pass would.
    for (int p = 0; p < workers; ++p) {
        out.append(parts[p]);
        const qint64 expected = bins * (p + 1) / workers - bins * p / workers;
        if (parts[p].size() < expected)
            break;
    }
    return out;
}

} // namespace pcmpeaks
