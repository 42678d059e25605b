// The proxy reply reader: the reply and the peer bytes behind it come through a socket in
// pieces of every size; the reader must never drop more than came, nor pass data on before
// the tunnel is up.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sys/syssocket.h"
#include "toolkit/qsocket.h"

namespace {

// A network that accepts every send and hands the input out in fixed pieces.
class ChunkedNet : public sys::NetBackend {
  public:
    const uint8_t* data = nullptr;
    size_t size = 0, at = 0, chunk = 1;
    int OpenTcp() override { return 7; }
    void Close(int) override {}
    int Connect(int, uint32_t, int) override { return 0; }
    bool LocalName(int, uint32_t* a, int* p) override {
        *a = htonl(INADDR_LOOPBACK);
        *p = 40000;
        return true;
    }
    int PendingError(int) override { return 0; }
    int Poll(sys::PollEntry* e, int n, int) override {
        for (int i = 0; i < n; ++i)
            e[i].ready = e[i].wanted ? e[i].wanted : static_cast<uint16_t>(sys::kPollRead);
        return n;
    }
    int Send(int, const void*, int length) override { return length; }
    int Receive(int, void* buffer, int length) override {
        if (at >= size) return 0;  // then the proxy closes
        size_t n = chunk < size - at ? chunk : size - at;
        if (n > static_cast<size_t>(length)) n = static_cast<size_t>(length);
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<int>(n);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) size = 512;
    QProxy record;
    record.enabled = true;
    record.address = htonl(INADDR_LOOPBACK);
    record.port = 3128;
    record.user = "user";
    ChunkedNet net;
    net.data = data;
    net.size = size;
    sys::NetBackend* previous = sys::SetNetBackend(&net);
    for (size_t chunk = 1; chunk <= (size ? size : 1); ++chunk) {
        net.at = 0;
        net.chunk = chunk;
        QSocket s;
        if (!s.Connect(htonl(0x0A000001), 6881, false, &record)) std::abort();
        s.QueueSend("held", 4);
        int32_t r = 0;
        for (size_t i = 0; i <= size + 1 && r == 0; ++i) r = s.Receive(-1);
        int32_t k = QSocket::ParseProxyReply(record, reinterpret_cast<const char*>(data),
                                             static_cast<int32_t>(size));
        if (r > 0) {
            // The tunnel is up: what is left is the input's tail, and the held bytes went out.
            if (!s.tunnelReady || s.sendLength != 0) std::abort();
            if (s.receiveLength > static_cast<int32_t>(size)) std::abort();
            if (std::memcmp(s.receiveData, data + (net.at - s.receiveLength), s.receiveLength) != 0)
                std::abort();
        } else if (s.tunnelReady == false && s.sendLength != 4) {
            std::abort();  // nothing may go out before the proxy answered
        }
        if (k > static_cast<int32_t>(size) || k < -2) std::abort();
    }
    sys::SetNetBackend(previous);
    return 0;
}
