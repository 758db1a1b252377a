#pragma once

// Owners of FFmpeg's codec-side handles for the FFmpeg wrappers of this layer, so that
// each C handle is released exactly once whichever way a wrapper leaves.

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct CodecCloser {
    void operator()(AVCodecContext* c) const;
};
struct PacketFree {
    void operator()(AVPacket* p) const;
};
struct FrameFree {
    void operator()(AVFrame* f) const;
};
