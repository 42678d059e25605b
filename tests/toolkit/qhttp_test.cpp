/*
 * Tests the HTTP client: URL splitting and root extraction, a header parser fed one chunk at a
 * time, and HttpGet and HttpRequest against a scripted loopback server whose replies come in
 * chunks, with pauses between them, and end by close, reset or hold. A Recorder serves as the
 * keep-going callback. It logs each change in the code and text the client reports, and it gives
 * up at a deadline or once enough body bytes have arrived. The fixture installs a capturing log
 * hook for each test and restores the previous hook afterwards. The last test announces to a real
 * opentracker process on a loopback port.
 */
#include "toolkit/qhttp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "toolkit/qsocket.h"

namespace {

using qtest::HttpScript;
using Clock = std::chrono::steady_clock;

// Copies exactly length bytes, so the result does not depend on a terminator in the stream.
std::string Text(const QMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.data), s.length);
}

// Each case gives the host, the path, the Host field (which keeps any port text) and the port that
// SplitHttpUrl is expected to return.
TEST(HttpUrlTest, SplitHttpUrl) {
    struct Case {
        const char* url;
        const char* host;
        const char* path;
        const char* field;
        int port;
    };
    // Ports that are too large come back as 65536 rather than being reduced. For example,
    // 4294967376 − 4294967296 = 80, so a 32-bit wrap would silently turn it into a valid port 80.
    const Case cases[] = {
        {"http://host/a?b=1", "host", "/a?b=1", "host", 80},              // path with query
        {"host", "host", "/", "host", 80},                                // just a host
        {"http://host", "host", "/", "host", 80},                         // scheme, no path
        {"http://host:8080/a?b=1", "host", "/a?b=1", "host:8080", 8080},  // port kept in the field
        {"host:0/x", "host", "/x", "host:0", 80},                         // port 0 means 80
        {"host:70000/", "host", "/", "host:70000", 65536},            // too large: refused later
        {"host:4294967376/", "host", "/", "host:4294967376", 65536},  // would wrap onto 80
        {"ftp://host/f", "host", "/f", "host", 80},  // the splitter ignores schemes
        {"", "", "", "", 0},                         // empty
    };
    for (const Case& c : cases) {
        QString path, field;
        // Starts at a value no case expects, so a split that never writes the port fails the
        // check.
        int32_t port = -7;
        QString host = SplitHttpUrl(c.url, path, field, port);
        EXPECT_EQ(c.host, host.Str()) << c.url;
        EXPECT_EQ(c.path, path.Str()) << c.url;
        EXPECT_EQ(c.field, field.Str()) << c.url;
        EXPECT_EQ(c.port, port) << c.url;
    }
}

TEST(HttpUrlTest, HttpUrlRoot) {
    struct Case {
        const char* url;
        const char* root;
    };
    const Case cases[] = {
        {"http://host:81/a/b?c", "http://host:81/"},  // scheme, host and port
        {"host/a", "http://host/"},                   // no scheme: http is put in front
        {"http://host", "host/"},                     // no path: the scheme is lost
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.root, HttpUrlRoot(c.url).Str()) << c.url;
}

// Every reply is fed in every chunk size from 1 byte up to its full length, so each possible split
// point is tried. The code is then the content length, kHttpNoLength, -3 for a redirect, -4 for
// not found or -1 for any other failure.
TEST(ParseHttpHeaderTest, RepliesFedInEveryChunkSize) {
    struct Case {
        const char* reply;
        int32_t code;
        const char* location;
        const char* rest;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", 4, "", "body"},  // plain
        {"HTTP/1.1 200 ok\r\n\r\nxy", kHttpNoLength, "", "xy"},               // no length, any case
        {"HTTP/1.0 200 OK\ncontent-length: 3\n\nabc", 3, "", "abc"},          // "\n", lower case
        {"HTTP/1.0 200 OK\r\nContent-Length:7\r\n\r\n", 7, "", ""},           // no blank
        {"HTTP/1.0 200 Success\r\n\r\n", -1, "", nullptr},                    // reason not OK
        {"HTTP/1.0 204 OK\r\nContent-Length: 0\r\n\r\n", 0, "", ""},          // empty body
        {"HTTP/1.0 302 Found\r\nlocation:  http://x/y\r\n\r\n", -3, "http://x/y", nullptr},
        {"HTTP/1.0 301 Moved\r\n\r\n", -3, "", nullptr},  // no Location
        {"HTTP/1.0 404 Not Found\r\n\r\n", -4, "", nullptr},
        {"HTTP/1.0 500 Oops\r\n\r\n", -1, "", nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", -1, "",
         nullptr},  // overflow
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n", -1, "",
         nullptr},  // as large as "none"
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483646\r\n\r\n", 2147483646, "", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", -1, "", nullptr},  // negative
        {"HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", -1, "", nullptr},   // no digits
        {"HTTP/1.0 200\r\n\r\n", -1, "", nullptr},                           // two words only
    };
    for (const Case& c : cases) {
        const size_t n = std::strlen(c.reply);
        // Each chunk size starts from empty streams and a fresh location, so the rounds do not
        // influence one another.
        for (size_t chunk = 1; chunk <= n; ++chunk) {
            QMemoryStream pending, header;
            QString location;
            // A sentinel that the parser must overwrite even before it finishes.
            int32_t code = 99;
            bool done = false;
            size_t at = 0;
            // Stops feeding as soon as the header is complete. The header chunk may already have
            // carried some body bytes, which stay in pending.
            for (; at < n && !done; at += chunk) {
                pending.Append(c.reply + at, static_cast<int64_t>(std::min(chunk, n - at)));
                done = ParseHttpHeader(pending, header, code, location);
                // Until the blank line arrives, the parser must report -1, never a partial result.
                if (!done) {
                    EXPECT_EQ(-1, code);
                }
            }
            // What was not fed yet follows the body bytes that came with the header.
            if (at < n) pending.Append(c.reply + at, static_cast<int64_t>(n - at));
            ASSERT_TRUE(done) << c.reply;
            EXPECT_EQ(c.code, code) << c.reply << " chunk " << chunk;
            EXPECT_EQ(c.location, location.Str()) << c.reply;
            // A null rest marks failure codes, whose leftover bytes are not checked.
            if (c.rest) {
                EXPECT_EQ(c.rest, Text(pending)) << c.reply;
            }
            // The captured header must be a prefix of the reply and must end at the newline of its
            // blank line.
            EXPECT_EQ(0u, std::string(c.reply).find(Text(header))) << c.reply;
            EXPECT_EQ('\n', Text(header).back()) << c.reply;
        }
    }
    // With no input at all, the parser is not done and resets the code from 5 to -1.
    QMemoryStream pending, header;
    QString location;
    int32_t code = 5;
    EXPECT_FALSE(ParseHttpHeader(pending, header, code, location));  // empty
    EXPECT_EQ(-1, code);
}

// The keep-going callback of the tests: records every call and gives up at a deadline or,
// when asked, once a number of body bytes came in.
struct Recorder {
    // Fixed when the Recorder is built. Tests assign rec = Recorder() to reset both the deadline
    // and the logs.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<int32_t> codes;
    std::vector<std::string> texts;
    int32_t stopAfterBody = -1;

    // Its first stream is the one HttpGet fills, which is the body in these tests. Returning false
    // tells the client to give up.
    static bool Call(const QString& text, int32_t code, QMemoryStream& first, QMemoryStream&,
                     int64_t, void* arg) {
        auto* r = static_cast<Recorder*>(arg);
        // Records an entry only when the code or text changes, so repeated progress calls collapse
        // into one. texts.back() exists whenever codes is non-empty, because both vectors grow
        // together.
        if (r->codes.empty() || r->codes.back() != code || r->texts.back() != text.Str()) {
            r->codes.push_back(code);
            r->texts.push_back(text.Str());
        }
        // Throttles each callback to at least 2 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Gives up only once a nonzero code has been reported and the body holds at least
        // stopAfterBody bytes. A negative stopAfterBody disables this.
        if (r->stopAfterBody >= 0 && code != 0 && first.length >= r->stopAfterBody) return false;
        return Clock::now() < r->deadline;
    }
};

class HttpGetTest : public ::testing::Test {
  protected:
    // Function-local static storage, because Capture is a plain function pointer with no argument
    // that could carry the test object.
    static std::vector<std::string>& Logged() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Capture(const char* line) { Logged().push_back(line); }
    HttpLogHook previous = nullptr;
    void SetUp() override {
        Logged().clear();
        // Clears lines from earlier tests before the hook is installed, so counts such as
        // Logged().size() apply to this test only.
        previous = SetHttpLogHook(&Capture);
    }
    void TearDown() override { SetHttpLogHook(previous); }

    Recorder rec;
    QMemoryStream body, header;
    // Routes every fetch through the Recorder. maxBody is the only option a test varies.
    bool Get(const std::string& url, int64_t maxBody = kHttpDefaultMaxBody) {
        return HttpGet(QString(std::string_view(url)), body, header, &Recorder::Call, &rec, nullptr,
                       nullptr, maxBody);
    }
};

// Builds a server script from reply chunks, the way the reply ends, and a pause between chunks.
HttpScript Reply(std::vector<std::string> chunks, HttpScript::End end = HttpScript::kClose,
                 int pauseMs = 0) {
    HttpScript s;
    s.chunks = std::move(chunks);
    s.end = end;
    s.pauseMs = pauseMs;
    return s;
}

// The blank line is split across two chunks. The body sends 12 bytes against a length of 10, and
// the checks show that the client keeps the two extra bytes.
TEST_F(HttpGetTest, OkWithLengthSendsTheExactRequest) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        return Reply({"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n", "\r\n0123456789AB"});
    });
    ASSERT_TRUE(Get(server.Url("/a?b=1")));
    EXPECT_EQ("0123456789AB", Text(body));  // bytes past the length stay
    EXPECT_EQ("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", Text(header));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ(
        "GET /a?b=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
            "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nAccept: */*\r\n"
            "Pragma: no-cache\r\nConnection: close\r\n\r\n",
        server.Requests()[0]);
    // The callback saw the connect (url), the request (host), and the header with its length.
    EXPECT_EQ(0, rec.codes.front());
    // The callback reported the host text at some point during the request.
    EXPECT_NE(rec.texts.end(), std::find(rec.texts.begin(), rec.texts.end(), "127.0.0.1"));
    // Once the header was parsed, the callback saw the content length, 10, as its code.
    EXPECT_NE(rec.codes.end(), std::find(rec.codes.begin(), rec.codes.end(), 10));
}

// With no Content-Length, only a close by the server proves the body is complete. Each chunk
// follows a 30 ms pause.
TEST_F(HttpGetTest, WithoutLengthOnlyAnOrderlyCloseSucceeds) {
    struct Case {
        HttpScript::End end;
        int32_t stopAfter;
        bool ok;
    };
    const Case cases[] = {
        {HttpScript::kClose, -1, true},   // the server ended the reply in order
        {HttpScript::kReset, -1, false},  // reset: the body may be cut
        {HttpScript::kHold, 6, false},    // the callback gave up with part of it
    };
    for (const Case& c : cases) {
        qtest::ScriptedHttpServer server([&](const std::string&) {
            return Reply({"HTTP/1.0 200 OK\r\ncontent-type: text/plain\r\n\r\nabc", "def", "ghi"},
                         c.end, 30);
        });
        // Each case gets a fresh Recorder and server, so logs and deadlines do not carry over
        // between cases.
        rec = Recorder();
        rec.stopAfterBody = c.stopAfter;
        // For kHold, the server keeps the connection open. After "abc" and "def" arrive (6 bytes),
        // the callback gives up.
        EXPECT_EQ(c.ok, Get(server.Url("/"))) << c.end;
        if (c.ok) {
            EXPECT_EQ("abcdefghi", Text(body));
        }
    }
}

// The server holds the connection open, so success shows the client stops at the declared 3 bytes
// without waiting for a close.
TEST_F(HttpGetTest, LowerCaseLengthIsRead) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        return Reply({"HTTP/1.0 200 OK\r\ncontent-length: 3\r\n\r\nabc"}, HttpScript::kHold);
    });
    ASSERT_TRUE(Get(server.Url("/")));  // done at 3 bytes, without waiting for a close
    EXPECT_EQ("abc", Text(body));
}

// The server closes after sending 50 of the 100 announced bytes.
TEST_F(HttpGetTest, BodyCutShortFails) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        return Reply({"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", std::string(50, 'x')});
    });
    EXPECT_FALSE(Get(server.Url("/")));
    EXPECT_EQ(50, body.length);  // what came is kept
}

// Sends the header, then 39 single bytes 50 ms apart, out of 40 announced, and never closes.
TEST_F(HttpGetTest, SlowDripAbandonedByTheCallbackFails) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        std::vector<std::string> drip = {"HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n"};
        for (int i = 0; i < 39; ++i) drip.push_back("x");
        return Reply(drip, HttpScript::kHold, 50);  // the last byte never comes
    });
    // The callback gives up once the drip has begun; the deadline is only a safety net.
    rec.stopAfterBody = 1;
    rec.deadline = Clock::now() + std::chrono::seconds(30);
    EXPECT_FALSE(Get(server.Url("/")));
    EXPECT_GT(body.length, 0);
    EXPECT_LT(body.length, 40);
}

TEST_F(HttpGetTest, Redirects) {
    qtest::ScriptedHttpServer server([&](const std::string& req) {
        if (req.rfind("GET /abs ", 0) == 0)
            return Reply({"HTTP/1.0 302 Found\r\nLocation: " + std::string("http://127.0.0.1:") +
                          req.substr(req.find("Host: 127.0.0.1:") + 16, 5) + "/file\r\n\r\n"});
        if (req.rfind("GET /rel ", 0) == 0)
            return Reply({"HTTP/1.0 302 Found\r\nlocation: /file\r\n\r\n"});
        if (req.rfind("GET /loop ", 0) == 0)
            return Reply({"HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n"});
        if (req.rfind("GET /none ", 0) == 0) return Reply({"HTTP/1.0 301 Moved\r\n\r\n"});
        if (req.rfind("GET /file ", 0) == 0)
            return Reply({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        return Reply({"HTTP/1.0 500 Oops\r\n\r\n"});
    });
    struct Case {
        const char* path;
        bool ok;
        size_t requests;
        const char* second;
    };
    // Since the server is shared, requests accumulate across cases. requests[seen + 1] is
    // therefore the second request of the current case.
    const Case cases[] = {
        {"/abs", true, 2, "GET /file "},    // absolute target
        {"/rel", true, 2, "GET /file "},    // "/file" joined to the server root, one slash
        {"/loop", false, 2, "GET /loop "},  // a redirect inside the redirected request
        {"/none", false, 1, nullptr},       // no Location: no request to the server root
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        rec = Recorder();
        EXPECT_EQ(c.ok, Get(server.Url(c.path))) << c.path;
        auto requests = server.Requests();
        ASSERT_EQ(seen + c.requests, requests.size()) << c.path;
        if (c.second) {
            EXPECT_EQ(0u, requests[seen + 1].find(c.second)) << c.path;
        }
        if (c.ok) {
            EXPECT_EQ("ok", Text(body));
        }
        // Every case, whether it succeeds or not, reports -3 to the callback at least once.
        EXPECT_NE(rec.codes.end(), std::find(rec.codes.begin(), rec.codes.end(), -3)) << c.path;
        seen = requests.size();
    }
}

// The code checked is the last one the Recorder logged before HttpGet returned false.
TEST_F(HttpGetTest, FailuresThatTheCallbackSees) {
    struct Case {
        const char* reply;
        int32_t code;
    };
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", -4},                          // not found
        {"HTTP/1.0 200 Success\r\nContent-Length: 2\r\n\r\nok", -1},     // reason word not OK
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 0},             // empty body
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", -1},  // length overflows 32 bits
    };
    for (const Case& c : cases) {
        qtest::ScriptedHttpServer server([&](const std::string&) { return Reply({c.reply}); });
        rec = Recorder();
        EXPECT_FALSE(Get(server.Url("/"))) << c.reply;
        EXPECT_EQ(c.code, rec.codes.back()) << c.reply;
    }
}

// A declared length above the limit is refused. A body without a length fails once it grows past
// the limit, and a limit equal to the body size succeeds.
TEST_F(HttpGetTest, BodyLimit) {
    qtest::ScriptedHttpServer server([](const std::string& req) {
        if (req.find(" /named ") != std::string::npos)
            return Reply(
                {"HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x')});
        return Reply({"HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x')});
    });
    EXPECT_FALSE(Get(server.Url("/named"), 4096));  // a named length over the limit
    EXPECT_FALSE(Get(server.Url("/open"), 4096));   // a body without length grows past it
    EXPECT_TRUE(Get(server.Url("/open"), 5000));
}

TEST_F(HttpGetTest, RefusedBeforeAnyConnection) {
    qtest::ScriptedHttpServer server(
        [](const std::string&) { return Reply({"HTTP/1.0 200 OK\r\n\r\nx"}); });
    std::string port = std::to_string(server.Port());
    // Refused because of its scheme. The one log line names the scheme in quotes and leaves out
    // the query text.
    EXPECT_FALSE(
        Get("https://127.0.0.1:" + port + "/x?passkey=secret"));  // never sent in the clear
    ASSERT_EQ(1u, Logged().size());
    EXPECT_NE(std::string::npos, Logged()[0].find("\"https\""));
    EXPECT_EQ(std::string::npos, Logged()[0].find("secret"));  // URL queries are masked
    EXPECT_FALSE(Get("ftp://127.0.0.1:" + port + "/x"));
    EXPECT_FALSE(Get("http://127.0.0.1:70000/x"));  // port out of range
    EXPECT_FALSE(Get(""));
    // None of these URLs reached the server, and the output streams stay empty.
    EXPECT_EQ(0u, server.Requests().size());
    EXPECT_EQ(0, body.length);
    EXPECT_EQ(0, header.length);
    // A port that refuses the connection.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    EXPECT_FALSE(Get("http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/"));
    ::close(fd);
}

TEST_F(HttpGetTest, WithoutCallbackAndWithOwnAgent) {
    qtest::ScriptedHttpServer server([](const std::string&) {
        return Reply({"HTTP/1.0 200 OK\r\n", "Content-Length: 3\r\n\r\n", "abc"},
                     HttpScript::kClose, 20);
    });
    // With no callback, the fetch runs without any progress reports or a way to give up.
    ASSERT_TRUE(HttpGet(QString(std::string_view(server.Url("/x"))), body, header, nullptr, nullptr,
                        nullptr, nullptr));
    EXPECT_EQ("abc", Text(body));
    QSocket socket;
    // HttpRequest works on a socket the caller owns and sends the agent string it is given.
    ASSERT_TRUE(HttpRequest(socket, "GET", QString(std::string_view(server.Url("/y"))), body,
                            header, &Recorder::Call, &rec, false, "BitTorrent/Quorlavin"));
    // Requests()[1] is the request for "/y", the second one this server received.
    EXPECT_NE(std::string::npos,
              server.Requests()[1].find("\r\nUser-Agent: BitTorrent/Quorlavin\r\n"));
}

// opentracker from Debian as a real tracker on a loopback port, with the test's info hash on
// its whitelist.
TEST_F(HttpGetTest, AnnounceToOpentracker) {
    const char* program = "/usr/bin/opentracker";
    ASSERT_TRUE(qtest::HaveProgram(program)) << "needs the Debian package opentracker";
    qtest::Sandbox sandbox;
    sandbox.WriteFile("whitelist", "0123456789abcdef0123456789abcdef01234567\n");
    // The tracker reads the list after it dropped to the user "nobody".
    ::chmod(sandbox.Dir().c_str(), 0755);
    ::chmod(sandbox.Path("whitelist").c_str(), 0644);
    qtest::ChildProcess tracker;
    int port = 0;
    // Tries up to three fresh ports, stopping the tracker whenever its port does not open within
    // 3000 ms.
    for (int attempt = 0; attempt < 3 && !port; ++attempt) {
        int p = qtest::FreeLoopbackPort();
        std::vector<std::string> args = {program,
                                         "-i",
                                         "127.0.0.1",
                                         "-p",
                                         std::to_string(p),
                                         "-P",
                                         std::to_string(p),
                                         "-w",
                                         sandbox.Path("whitelist")};
        // When run as root, the tracker is told to switch to "nobody". That is why the earlier
        // chmod calls make the list readable to other users.
        if (::geteuid() == 0) args.insert(args.end(), {"-u", "nobody"});
        ASSERT_TRUE(tracker.Start(args, sandbox.Path("opentracker.log"), sandbox.Dir()));
        if (qtest::WaitForPort(p, 3000))
            port = p;
        else
            tracker.Stop();
    }
    ASSERT_NE(0, port) << "opentracker did not start: " << sandbox.ReadFile("opentracker.log");
    std::string url =
        "http://127.0.0.1:" + std::to_string(port) +
        "/announce?info_hash=%01%23Eg%89%ab%cd%ef%01%23Eg%89%ab%cd%ef%01%23Eg"
        "&peer_id=-QL0100-abcdefghijkl&port=6881&uploaded=0&downloaded=0&left=0&compact=1"
        "&event=started";
    // The tracker reads its whitelist in the background after it starts: until then it refuses.
    QSocket socket;
    // Tries up to 50 times, 100 ms apart, while the reply still contains a "failure reason".
    for (int i = 0; i < 50; ++i) {
        rec = Recorder();
        // The same socket object is reused for each attempt, so it is closed before the next
        // request.
        socket.Close();  // the tracker ends each reply by closing; the client closes too
        ASSERT_TRUE(HttpRequest(socket, "GET", QString(std::string_view(url)), body, header,
                                &Recorder::Call, &rec, false, "BitTorrent/Quorlavin", 65536));
        if (Text(body).find("failure reason") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(std::string::npos, Text(header).find(" 200 OK\r\n")) << Text(header) << Text(body);
    std::string reply = Text(body);
    // A bencoded dictionary starts with 'd'. "8:intervali" is the interval key followed by an
    // integer, and "5:peers" is the peers key.
    EXPECT_EQ('d', reply.front());
    EXPECT_NE(std::string::npos, reply.find("8:intervali"));
    EXPECT_NE(std::string::npos, reply.find("5:peers"));
    tracker.Stop();
}

}  // namespace
