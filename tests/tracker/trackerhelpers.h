// Shared helpers of the tracker tests: records made by hand, the table as rows of text, the
// console as text, and a plain loopback client that writes hand-made requests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "tracker/core/qdownloader.h"
#include "tracker/core/qtorrentjob.h"
#include "tracker/core/qtracker.h"

namespace trk {

// 20 bytes of one value.
std::string Bytes20(char c);
// The state-file stem of those 20 bytes: 40 upper-case hex digits.
std::string HexOf(char c);
const uint8_t* U8(const std::string& s);

// A record as the announce handler leaves it: hash and peer id of one repeated byte each.
QDownloader* MakePeer(QTracker& t, const std::string& ip, int32_t port, char id, uint64_t left,
                      char hash = 'H');
// Announce, then Finish as the reply would: true when the record joined. The record is deleted.
bool Join(QTracker& t, QDownloader* record);
// The job's records, one line each: "ip:port id seed|left", stopped ones marked "(stopped)".
std::string Rows(const QTorrentJob* job);

// Every console line written since the last call, each followed by "\n".
std::string Drain();

uint32_t Loopback();

// A blocking loopback client with time limits on every call.
class Client {
  public:
    explicit Client(int port, int receiveBuffer = 0);
    ~Client();
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // Reads until the server closes or `seconds` pass; `closed` tells which.
    std::string ReadAll(double seconds, bool* closed = nullptr);
    // Ends the connection with a reset instead of an orderly close.
    void Reset();
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Sends one request and reads the whole reply (empty when the server closed without one).
std::string Request(int port, const std::string& request, double seconds = 5.0);

// A service on a free loopback port that saves into the sandbox, its console collected in `log`.
class ServiceTest : public ::testing::Test {
  protected:
    qtest::Sandbox box;
    QTracker t;
    int port = 0;
    std::string log;

    void SetUp() override;
    void TearDown() override { t.StopAndWait(); }
    // Collects console lines until `text` has appeared `times` times in all, or the time is up.
    bool WaitFor(const std::string& text, int times = 1, double seconds = 60);
    // Starts the service and waits for its started line.
    void Start();
};

}  // namespace trk
