/*
 * Wraps a scripted HTTP server whose handler returns the stored answer as a single chunk. The
 * setters replace that answer under the same mutex that Answer takes. Targets and Query take
 * recorded requests apart: the target is the text between the first two spaces, and the query
 * splits on '&' and '='.
 */
#include "tests/support/scriptedtracker.h"

namespace qtest {

namespace {

std::string Ok(const std::string& body) {
    // For example, body "le" gives Content-Length: 2.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

ScriptedTracker::ScriptedTracker()
    : answer_(Ok("d8:intervali1800e5:peerslee")),
      server_([this](const std::string& request) { return Answer(request); }) {}

void ScriptedTracker::SetReply(const std::string& body) {
    std::lock_guard<std::mutex> g(mutex_);
    answer_ = Ok(body);
}

void ScriptedTracker::SetRawAnswer(const std::string& answer) {
    std::lock_guard<std::mutex> g(mutex_);
    answer_ = answer;
}

HttpScript ScriptedTracker::Answer(const std::string&) {
    std::lock_guard<std::mutex> g(mutex_);
    HttpScript s;
    s.chunks.push_back(answer_);
    return s;
}

std::vector<std::string> ScriptedTracker::Targets() {
    std::vector<std::string> out;
    for (const std::string& r : server_.Requests()) {
        size_t sp = r.find(' ');
        // A request with fewer than two spaces gives an empty target.
        size_t end = sp == std::string::npos ? sp : r.find(' ', sp + 1);
        out.push_back(end == std::string::npos ? std::string() : r.substr(sp + 1, end - sp - 1));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ScriptedTracker::Query(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t q = target.find('?');
    if (q == std::string::npos) return out;
    size_t at = q + 1;
    // The `<=` keeps a trailing '&' as a final empty pair: "/a?x=1&" gives (x,1) then ("","").
    while (at <= target.size()) {
        size_t amp = target.find('&', at);
        std::string part =
            target.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        size_t eq = part.find('=');
        // A part without '=' gets an empty value; repeated names are all kept in order.
        out.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return out;
}

}  // namespace qtest
