#include "platform/FFmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

void CodecCloser::operator()(AVCodecContext* c) const
{
    avcodec_free_context(&c);
}

void PacketFree::operator()(AVPacket* p) const
{
    av_packet_free(&p);
}

void FrameFree::operator()(AVFrame* f) const
{
    av_frame_free(&f);
}
