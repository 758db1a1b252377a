#include "platform/PeerWindow.h"

#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

std::optional<PeerFlow> peerFlow(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    tcp_info info;
    std::memset(&info, 0, sizeof info);
    socklen_t length = sizeof info;
    if (::getsockopt(int(socketDescriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    // Older kernels fill a shorter record without the field.
    if (length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        return std::nullopt;
    return PeerFlow { info.tcpi_snd_wnd, info.tcpi_bytes_acked };
}
