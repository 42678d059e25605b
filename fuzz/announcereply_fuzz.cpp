// A tracker's announce reply on arbitrary bytes, read into a job that runs no thread: it must
// never crash, and the candidates it keeps stay within their bound. Name lookups fail at once,
// so no traffic leaves the machine.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/qworkthread.h"
#include "platform/sys/syssocket.h"

namespace {
class NoLookups : public sys::NetBackend {
  public:
    uint32_t LookupIPv4(const char*) override { return sys::kNoAddress; }
};
// The job's own reply reader, reached as the job thread reaches it.
class ReplyJob : public QWorkThread {
  public:
    using QWorkThread::candidates;
    using QWorkThread::handshake;
    using QWorkThread::ParseAnnounceReply;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoLookups net;
    static sys::NetBackend* installed = sys::SetNetBackend(&net);
    (void)installed;
    if (size > 1 << 20) return 0;
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    ReplyJob job;
    job.handshake[48] = 1;  // an own peer id that the zero ids of compact peers do not match
    QElement* reply = size ? BencodeParse(text, int32_t(size)) : nullptr;
    QMemoryStream trackerId, last;
    job.ParseAnnounceReply(reply, trackerId, last);
    if (job.candidates.count > QWorkThread::kMaxCandidates) std::abort();
    delete reply;
    std::free(text);
    return 0;
}
