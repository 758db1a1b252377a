#pragma once

#include "model/EnumText.h"

#include <QJsonObject>
#include <QSizeF>

#include <array>

// Settings of a designed-video export and the figures derived from them.
struct VideoExportOptions {
    enum class Aspect { Landscape, Portrait, Square };
    enum class Layout { Fill, Fit };
    enum class Resolution { P720, P1080, P2160 };
    enum class Quality { Light, Standard, High };
    enum class AudioQuality { Standard, High };
    enum class Codec { H264, Hevc };

    Aspect aspect = Aspect::Landscape;
    Layout layout = Layout::Fill;
    bool captions = true;
    Resolution resolution = Resolution::P1080;
    Quality quality = Quality::Standard;
    AudioQuality audio = AudioQuality::Standard;
    Codec codec = Codec::H264;

    static VideoExportOptions fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const VideoExportOptions&) const = default;

    // Output frame in pixels: whole, even numbers held as doubles.
    QSizeF exportRenderSize() const;
    // Average video bit rate in bits per second.
    qint64 videoBitRate() const;
    // AAC audio bit rate in bits per second.
    qint64 audioBitRate() const;
    // Bytes for a show of the given length; 0 for a length of 0 or less and for
    // NaN, the largest count for lengths whose size does not fit.
    qint64 estimatedFileSize(double durationSeconds) const;
};

template <> struct EnumTexts<VideoExportOptions::Aspect> {
    using E = VideoExportOptions::Aspect;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::Landscape, "landscape" },
        { E::Portrait, "portrait" },
        { E::Square, "square" },
    } };
};

template <> struct EnumTexts<VideoExportOptions::Layout> {
    using E = VideoExportOptions::Layout;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::Fill, "fill" },
        { E::Fit, "fit" },
    } };
};

template <> struct EnumTexts<VideoExportOptions::Resolution> {
    using E = VideoExportOptions::Resolution;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::P720, "p720" },
        { E::P1080, "p1080" },
        { E::P2160, "p2160" },
    } };
};

template <> struct EnumTexts<VideoExportOptions::Quality> {
    using E = VideoExportOptions::Quality;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::Light, "light" },
        { E::Standard, "standard" },
        { E::High, "high" },
    } };
};

template <> struct EnumTexts<VideoExportOptions::AudioQuality> {
    using E = VideoExportOptions::AudioQuality;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::Standard, "standard" },
        { E::High, "high" },
    } };
};

template <> struct EnumTexts<VideoExportOptions::Codec> {
    using E = VideoExportOptions::Codec;
    static constexpr std::array<EnumCase<E>, 2> cases { {
        { E::H264, "h264" },
        { E::Hevc, "hevc" },
    } };
};
