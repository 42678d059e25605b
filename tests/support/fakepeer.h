// A peer wire remote played by a test: a plain TCP socket that sends bytes the test wrote out
// by hand and reads what our side sends, frame by frame. Reads run a callback between polls so
// that a job driven on the test's own thread keeps ticking meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qtest {

class FakePeer {
  public:
    FakePeer() = default;
    ~FakePeer() { Close(); }
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    // Called while a read waits (a job tick on the test's thread); may be empty.
    std::function<void()> idle;

    // Connects from the loopback address `from` (port chosen by the system) to to:port.
    bool Dial(const std::string& from, const std::string& to, int port);
    // Listens on address (port 0: any); the chosen port is returned.
    int Listen(const std::string& address, int port = 0);
    // Takes one connection on the listener within `ms`.
    bool AcceptOne(int ms);
    void Close();
    // Closes the connection only: the listener stays for the next one.
    void Hangup();
    // Everything queued and then `bytes`, waiting (ticking `idle`) up to 10 s on a full socket.
    bool Send(const std::string& bytes);
    // Sends from bytes[from] what the socket takes at once, without waiting: a remote whose
    // answers run ahead of what our capped side reads keeps the rest for a later call. The
    // count taken (0 while the socket is full), or -1 once the connection failed.
    int64_t SendNow(const std::string& bytes, size_t from = 0);
    // Adds `bytes` to what goes out and writes what the socket takes now, never waiting: a
    // remote served from a loop that also drives the job must not stall that job. False once
    // the connection is gone.
    bool Queue(const std::string& bytes);
    // Writes what the socket takes now of the queued bytes; false once the connection is gone.
    bool Flush();
    size_t Queued() const { return out_.size(); }
    // Exactly n bytes within ms; false on a close or the time-out (what came stays buffered).
    bool Read(size_t n, std::string* out, int ms);
    // One frame (length prefix included) within ms.
    bool ReadFrame(std::string* frame, int ms);
    // Skips frames until one with the message id arrives; its whole frame in *frame.
    bool ReadUntil(int messageId, std::string* frame, int ms);
    // True once the other side closed (within ms); buffered bytes are dropped.
    bool WaitClosed(int ms);
    bool Connected() const { return fd_ >= 0; }
    // The dotted address the connection comes from (after AcceptOne).
    std::string RemoteAddress() const;

    // Byte helpers written apart from the engine's encoder.
    static std::string U32(uint32_t v);
    static std::string Hex(const std::string& hex);  // "13 3e ..." or "133e..." to bytes

  private:
    bool Fill(int ms);  // one poll step; false on close
    int fd_ = -1;
    int listen_ = -1;
    bool closed_ = false;
    std::string buffer_;
    std::string out_;  // queued, not yet taken by the socket
};

}  // namespace qtest
