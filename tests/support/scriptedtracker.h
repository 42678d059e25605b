// A scripted BitTorrent tracker on 127.0.0.1 for tests: it records every announce and answers
// with the bencoded body the test set, written by hand, so the client's request and its reading
// of replies are checked against bytes the client did not make.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/httpserver.h"

namespace qtest {

class ScriptedTracker {
  public:
    ScriptedTracker();
    ScriptedTracker(const ScriptedTracker&) = delete;
    ScriptedTracker& operator=(const ScriptedTracker&) = delete;

    // The body answered with "200 OK" from now on.
    void SetReply(const std::string& body);
    // A whole HTTP answer (status line and header included) from now on.
    void SetRawAnswer(const std::string& answer);
    std::string AnnounceUrl() const { return server_.Url("/announce"); }
    int Port() const { return server_.Port(); }
    // The request target ("/announce?...") of every request seen, in order.
    std::vector<std::string> Targets();
    // Every whole request, in order.
    std::vector<std::string> Requests() { return server_.Requests(); }

    // The query of a request target as (name, value) pairs in their order, values as sent.
    static std::vector<std::pair<std::string, std::string>> Query(const std::string& target);

  private:
    HttpScript Answer(const std::string& request);

    std::mutex mutex_;
    std::string answer_;
    ScriptedHttpServer server_;
};

}  // namespace qtest
