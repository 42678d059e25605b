/*
 * Exercises the single-instance machinery end to end. InstancePathsFor turns a program folder into
 * a per-user private folder with socket and lock names. InstanceServer listens on that Unix
 * socket, checks each peer's uid and reads length-prefixed records, reporting them through
 * OnContact and OnRecord. InstanceLock::Claim decides whether a start is First, Second (handing
 * back a connected channel) or Busy. The tests drive the server from the test thread with Pump,
 * collect its callbacks in Received, and replace the clock with SteppedClock so that Claim's waits
 * take no real time and can trigger the first instance's actions at a chosen moment.
 */
#include "platform/sys/sysinstance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sysclock.h"
#include "tests/support/sandbox.h"

namespace {

// Points the private folder at the sandbox for the test's scope.
class RuntimeEnv {
  public:
    // Saves both variables, then removes XDG_RUNTIME_DIR and points TMPDIR at the sandbox, so the
    // private folder is created under the sandbox (for example box.Path("qtest-1000") for euid
    // 1000).
    explicit RuntimeEnv(const std::string& tmp) {
        if (const char* x = std::getenv("XDG_RUNTIME_DIR")) xdg_ = x;
        if (const char* t = std::getenv("TMPDIR")) tmp_ = t;
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    // Puts back only what was set before; TMPDIR is removed again if it was absent, and
    // XDG_RUNTIME_DIR, already unset, stays unset.
    ~RuntimeEnv() {
        if (xdg_) setenv("XDG_RUNTIME_DIR", xdg_->c_str(), 1);
        if (tmp_)
            setenv("TMPDIR", tmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    // std::optional tells "was unset" apart from "was set to an empty string".
    std::optional<std::string> xdg_, tmp_;
};

// The environment override lasts only for the InstancePathsFor call; the names come back as plain
// strings and stay usable afterwards. A failure is reported with its error text, but the paths are
// still returned.
sys::InstancePaths PathsIn(const qtest::Sandbox& box, const std::string& program) {
    RuntimeEnv env(box.Dir());
    sys::InstancePaths paths;
    std::string error;
    EXPECT_TRUE(sys::InstancePathsFor("qtest", program, paths, &error)) << error;
    return paths;
}

// A connected socket that writes raw bytes, as a sender that does not keep to the format.
int RawConnect(const std::string& path) {
    // Uses a raw socket instead of ConnectInstance so that a test can send arbitrary bytes.
    // strncpy keeps one byte of sun_path for the terminating zero, and a failed connect closes the
    // descriptor and returns -1.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Packs the three values as 12 little-endian bytes; for example, Header(0, 1, 3) gives 00 00 00 00
// | 01 00 00 00 | 03 00 00 00.
std::string Header(uint32_t wparam, uint32_t data, uint32_t length) {
    std::string h;
    for (uint32_t v : {wparam, data, length})
        for (int i = 0; i < 4; ++i) h.push_back(char((v >> (8 * i)) & 0xFF));
    return h;
}

// Serves the channel until `done` holds, for a bounded number of rounds.
void Pump(sys::InstanceServer& server, const std::function<bool()>& done) {
    // At most 400 rounds with a 10 ms poll each, about 4 s when nothing comes. Readable is called
    // every round, even when poll timed out.
    for (int round = 0; round < 400 && !done(); ++round) {
        pollfd p{server.ListenHandle(), POLLIN, 0};
        poll(&p, 1, 10);
        server.Readable();
    }
}

struct Received {
    // Records in arrival order, and the number of OnContact calls.
    std::vector<sys::InstanceRecord> Records;
    int Contacts = 0;
};

void Attach(sys::InstanceServer& server, Received& got) {
    // Both callbacks capture `got` by reference, so it must stay alive while the server can still
    // call them.
    server.OnContact = [&got] { ++got.Contacts; };
    server.OnRecord = [&got](const sys::InstanceRecord& r) { got.Records.push_back(r); };
}

// A channel listening in a sandbox, with what it received.
struct Channel {
    // Members are built in declaration order, so `box` exists before PathsIn uses it. `listening`
    // keeps Listen's result so that each test can assert on it.
    Channel() : paths(PathsIn(box, box.Dir())) {
        Attach(server, got);
        listening = server.Listen(paths.Socket);
    }
    qtest::Sandbox box;
    sys::InstancePaths paths;
    sys::InstanceServer server;
    Received got;
    bool listening = false;
};

TEST(SysInstance, NamesComeFromTheProgramFolderInAPrivateFolder) {
    qtest::Sandbox box;
    ASSERT_EQ(mkdir(box.Path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(box.Path("b").c_str(), 0755), 0);
    sys::InstancePaths a = PathsIn(box, box.Path("a"));
    // A trailing slash on the program folder still names the same instance.
    sys::InstancePaths a2 = PathsIn(box, box.Path("a/"));
    sys::InstancePaths b = PathsIn(box, box.Path("b"));
    EXPECT_EQ(a.Socket, a2.Socket);  // one folder however it is written
    EXPECT_NE(a.Socket, b.Socket);   // two program folders are two instances
    EXPECT_NE(a.Lock, b.Lock);
    // The private folder is "<name>-<effective uid>" directly under TMPDIR.
    EXPECT_EQ(a.Folder, box.Path("qtest-" + std::to_string(geteuid())));
    struct stat st;
    ASSERT_EQ(lstat(a.Folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Our own folder with loose rights is tightened; a link or another user's folder is refused.
    ASSERT_EQ(chmod(a.Folder.c_str(), 0755), 0);
    // Only called for its effect: a second lookup narrows the folder's mode from 0755 back to
    // 0700.
    PathsIn(box, box.Path("a"));
    ASSERT_EQ(lstat(a.Folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(rmdir(a.Folder.c_str()), 0);
    // Replaces the folder with a link of the same name to check that lookup refuses it.
    ASSERT_EQ(symlink(box.Path("b").c_str(), a.Folder.c_str()), 0);
    RuntimeEnv env(box.Dir());
    sys::InstancePaths refused;
    std::string error;
    EXPECT_FALSE(sys::InstancePathsFor("qtest", box.Path("a"), refused, &error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    // Only root can hand the folder to uid 65534, so this part runs only as root.
    if (geteuid() == 0) {
        ASSERT_EQ(unlink(a.Folder.c_str()), 0);
        ASSERT_EQ(mkdir(a.Folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(a.Folder.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(sys::InstancePathsFor("qtest", box.Path("a"), refused, &error));
    }
}

TEST(SysInstance, ARecordArrivesWhole) {
    qtest::Sandbox box;
    sys::InstancePaths paths = PathsIn(box, box.Dir());
    // Held by unique_ptr so that the server can be destroyed mid-test to check that the socket
    // file is removed.
    auto owned = std::make_unique<sys::InstanceServer>();
    sys::InstanceServer& server = *owned;
    Received got;
    Attach(server, got);
    ASSERT_TRUE(server.Listen(paths.Socket));
    struct stat st;
    ASSERT_EQ(stat(paths.Socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Fields are WParam, Data and Bytes. Appending '\0' as a char puts a real zero byte into
    // Bytes, so the record must keep embedded CR/LF and a trailing zero.
    sys::InstanceRecord sent{0, 1, std::string("\r\n\r\n/x/a.torrent\r\n") + '\0'};
    bool confirmed = false;
    // The sender runs on its own thread because SendInstanceRecord waits up to 10000 ms for
    // confirmation, and confirmation comes only when Pump on this thread runs the server.
    std::thread sender([&] {
        int fd = sys::ConnectInstance(paths.Socket);
        confirmed = sys::SendInstanceRecord(fd, sent, 10000);
        sys::CloseInstanceConnection(fd);
    });
    Pump(server, [&] { return !got.Records.empty(); });
    sender.join();
    ASSERT_EQ(got.Records.size(), 1u);
    EXPECT_EQ(got.Records[0].WParam, 0u);
    EXPECT_EQ(got.Records[0].Data, 1u);
    EXPECT_EQ(got.Records[0].Bytes, sent.Bytes);
    EXPECT_EQ(got.Contacts, 1);
    EXPECT_TRUE(confirmed);
    // After one record the server has closed the connection.
    EXPECT_EQ(server.ConnectionCount(), 0);

    // Ending removes the socket file.
    owned.reset();
    EXPECT_NE(access(paths.Socket.c_str(), F_OK), 0);
}

// What the receiver makes of records that do not keep to the rules.
TEST(SysInstance, RecordsAreReadWithinTheirLengthAndBounded) {
    struct Case {
        const char* what;
        std::string bytes;  // written at once
        bool delivered;
        std::string body;  // what the record holds
        int refused;
    };
    // A body of exactly kMaxInstanceRecord bytes, the largest length the cases expect to be
    // accepted.
    const std::string mib(sys::kMaxInstanceRecord, 'm');
    const Case cases[] = {
        {"no terminating zero: exactly the announced bytes, nothing after",
         Header(0, 1, 3) + "abcXYZ", true, "abc", 0},
        {"an empty record still arrives (the receiver ignores it)", Header(0, 0, 0), true, "", 0},
        {"one byte over 1 MiB is refused before its data is read",
         Header(0, 1, sys::kMaxInstanceRecord + 1) + "abc", false, "", 1},
        {"a length of 4 GiB - 1 is refused", Header(0, 1, 0xFFFFFFFFu), false, "", 1},
        {"a sender that goes before the record is whole", Header(0, 1, 10) + "abc", false, "", 0},
        {"a header cut short", std::string("\0\0\0", 3), false, "", 0},
        {"exactly 1 MiB arrives", Header(7, 2, sys::kMaxInstanceRecord) + mib, true, mib, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Channel per case, so Refused(), Contacts and Records all start at zero.
        Channel ch;
        ASSERT_TRUE(ch.listening);
        sys::InstanceServer& server = ch.server;
        Received& got = ch.got;
        int fd = RawConnect(ch.paths.Socket);
        ASSERT_GE(fd, 0);
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < c.bytes.size()) {
                ssize_t n = send(fd, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            // Closing the write side lets the server see end of stream right after the bytes, as
            // in the short-header and early-leaver cases.
            shutdown(fd, SHUT_WR);
        });
        // Stops once the connection has been counted and closed; if that never happens, Pump gives
        // up after its rounds and the checks below report what arrived.
        Pump(server, [&] { return got.Contacts == 1 && server.ConnectionCount() == 0; });
        writer.join();
        close(fd);
        EXPECT_EQ(got.Records.size(), c.delivered ? 1u : 0u);
        if (!got.Records.empty()) {
            EXPECT_EQ(got.Records[0].Bytes, c.body);
        }
        EXPECT_EQ(server.Refused(), c.refused);
        EXPECT_EQ(server.ConnectionCount(), 0);
    }
}

TEST(SysInstance, APeerOfAnotherUserIsRefused) {
    // Arguments are the peer's uid, then the owner's; in these cases only equal uids are allowed,
    // including when the peer is root.
    EXPECT_TRUE(sys::InstancePeerAllowed(1000, 1000));
    EXPECT_FALSE(sys::InstancePeerAllowed(0, 1000));  // not even root's own
    EXPECT_FALSE(sys::InstancePeerAllowed(1001, 1000));

    Channel ch;
    ASSERT_TRUE(ch.listening);
    sys::InstanceServer& server = ch.server;
    Received& got = ch.got;
    // The uid the kernel reports for this process is not the one the server expects.
    server.OwnerUid = geteuid() + 1;
    int fd = sys::ConnectInstance(ch.paths.Socket);
    ASSERT_GE(fd, 0);
    Pump(server, [&] { return server.Refused() > 0; });
    // Refused without an acknowledgement, so the send reports failure within its 2000 ms limit.
    EXPECT_FALSE(sys::SendInstanceRecord(fd, {0, 1, "x"}, 2000));
    sys::CloseInstanceConnection(fd);
    EXPECT_EQ(server.Refused(), 1);
    EXPECT_EQ(got.Contacts, 0);
    EXPECT_TRUE(got.Records.empty());
}

TEST(SysInstance, AnotherUsersProcessIsRefusedByItsCredentials) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    qtest::Sandbox box;
    // A socket another user could reach, so that only the credential check stands in the way.
    std::string path = box.Path("open.sock");
    // Opens the sandbox folder (0755) and the socket (0666) so that uid 65534 can reach them.
    ASSERT_EQ(chmod(box.Dir().c_str(), 0755), 0);
    sys::InstanceServer server;
    Received got;
    Attach(server, got);
    ASSERT_TRUE(server.Listen(path));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zero-filled, so the copied path stays terminated when it is shorter than
        // sun_path.
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(3);
        std::string record = Header(0, 1, 1) + "x";
        // The server may have closed the connection already; then the write fails.
        (void)!send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        char ack;
        // Refused: the connection is closed without the acknowledgement.
        _exit(read(fd, &ack, 1) <= 0 ? 0 : 5);
    }
    Pump(server, [&] { return server.Refused() > 0; });
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(server.Refused(), 1);
    EXPECT_EQ(got.Contacts, 0);
    EXPECT_TRUE(got.Records.empty());
}

// A manual clock whose sleeps move it and run a step of the test at a given time.
class SteppedClock : public sys::ClockBackend {
  public:
    // Installs itself as the clock backend for its lifetime and restores the previous one on
    // destruction. TickCount starts at 1000 and moves only by what was slept.
    SteppedClock() : previous_(sys::SetClockBackend(this)) {}
    ~SteppedClock() override { sys::SetClockBackend(previous_); }
    uint32_t TickCount() override { return 1000 + slept; }
    int64_t Now() override { return 1000000000; }
    // The step is moved out and cleared before it runs, so it runs at most once, even if it sleeps
    // in turn.
    void SleepMs(uint32_t ms) override {
        slept += ms;
        if (at && slept >= at && step) {
            auto run = std::move(step);
            step = nullptr;
            run();
        }
    }
    uint32_t slept = 0;
    uint32_t at = 0;
    std::function<void()> step;

  private:
    sys::ClockBackend* previous_;
};

TEST(SysInstance, ASecondStartFindsTheChannelOrWaitsForIt) {
    qtest::Sandbox box;
    sys::InstancePaths paths = PathsIn(box, box.Dir());
    auto first = std::make_unique<sys::InstanceLock>(paths);
    int channel = -1;
    // The first claimant takes the lock and gets no channel.
    ASSERT_EQ(first->Claim(5000, channel), sys::InstanceRole::First);
    EXPECT_EQ(channel, -1);

    struct Case {
        const char* what;
        uint32_t stepAt;  // when the first instance does something (0: never)
        int step;         // 1: opens its channel; 2: ends (frees the lock)
        sys::InstanceRole role;
        uint32_t slept;  // how long the second start waited
    };
    const Case cases[] = {
        {"the lock stays held without a channel: the whole wait, then Busy", 0, 0,
         sys::InstanceRole::Busy, 300},
        {"the channel opens during the wait", 100, 1, sys::InstanceRole::Second, 100},
        {"the first instance ends during the wait", 150, 2, sys::InstanceRole::First, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third case destroys `first`, so it is rebuilt here if the cases are reordered, and
        // after the loop.
        if (!first) {
            first = std::make_unique<sys::InstanceLock>(paths);
            ASSERT_EQ(first->Claim(0, channel), sys::InstanceRole::First);
        }
        sys::InstanceServer server;
        SteppedClock clock;
        clock.at = c.stepAt;
        clock.step = [&] {
            if (c.step == 1) {
                ASSERT_TRUE(server.Listen(paths.Socket));
            }
            if (c.step == 2) first.reset();
        };
        sys::InstanceLock second(paths);
        // With a 300 ms limit: no event means a full 300 ms wait and Busy; a channel opening at
        // 100 gives Second after 100; the lock freed at 150 gives First after 150.
        EXPECT_EQ(second.Claim(300, channel), c.role);
        EXPECT_EQ(clock.slept, c.slept);
        EXPECT_EQ(channel >= 0, c.role == sys::InstanceRole::Second);
        EXPECT_EQ(second.Held(), c.role == sys::InstanceRole::First);
        // Closes the channel so that the next case starts without a connection.
        sys::CloseInstanceConnection(channel);
    }

    // With the channel open from the start the second start does not wait at all.
    if (!first) {
        first = std::make_unique<sys::InstanceLock>(paths);
        ASSERT_EQ(first->Claim(0, channel), sys::InstanceRole::First);
    }
    sys::InstanceServer server;
    ASSERT_TRUE(server.Listen(paths.Socket));
    SteppedClock clock;
    sys::InstanceLock second(paths);
    EXPECT_EQ(second.Claim(5000, channel), sys::InstanceRole::Second);
    EXPECT_EQ(clock.slept, 0u);
    sys::CloseInstanceConnection(channel);
}

}  // namespace
