// The logind power service over a real bus: a private dbus-daemon stands for the system bus and a
// small script for logind.
#include "platform/sys/syspower.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/sandbox.h"

namespace {

constexpr const char* kBusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kPython = "/usr/bin/python3";

// Waits up to `seconds` (in 10 ms steps) for `done`, running `step` between looks.
template <typename Done, typename Step>
bool WaitFor(Done done, Step step, double seconds) {
    for (int i = 0; i < int(seconds * 100); ++i) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The signal is delivered by the subscribing thread's event loop; here the test turns it.
void TurnEventLoop() {
    using Iteration = int (*)(void* context, int mayBlock);
    static auto iteration = [] {
        void* lib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<Iteration>(::dlsym(lib, "g_main_context_iteration"))
                   : nullptr;
    }();
    if (!iteration) return;
    for (int i = 0; i < 100 && iteration(nullptr, 0); ++i) {
    }
}

// The system bus's address for one test, given back when it ends.
struct BusAddress {
    explicit BusAddress(const std::string& address) {
        const char* was = std::getenv(kVariable);
        had = was != nullptr;
        if (had) before = was;
        ::setenv(kVariable, address.c_str(), 1);
    }
    ~BusAddress() {
        if (had)
            ::setenv(kVariable, before.c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    static constexpr const char* kVariable = "DBUS_SYSTEM_BUS_ADDRESS";
    bool had;
    std::string before;
};

TEST(LogindPower, ShutdownSignalComesOnTheEventLoopAndTheReleaseReachesLogind) {
    if (!qtest::HaveProgram(kBusDaemon)) GTEST_SKIP() << "needs dbus-daemon (package dbus-daemon)";
    if (std::system("/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs python3 with GObject (package python3-gi)";
    qtest::Sandbox box;
    const std::string socket = box.Path("bus");
    box.WriteFile(
        "bus.conf",
        "<busconfig><type>custom</type><listen>unix:path=" + socket +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
            "<allow own=\"*\"/></policy></busconfig>");
    qtest::ChildProcess bus, logind;
    ASSERT_TRUE(bus.Start({kBusDaemon, "--config-file=" + box.Path("bus.conf"), "--nofork"},
                          box.Path("bus.log")));
    ASSERT_TRUE(WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, [] {}, 20))
        << box.ReadFile("bus.log");
    BusAddress address("unix:path=" + socket);
    box.WriteFile("report", "");
    ASSERT_TRUE(logind.Start(
        {kPython, qtest::SourceDir() + "/tests/platform/fake_logind.py", box.Path("report")},
        box.Path("logind.log")));
    ASSERT_TRUE(WaitFor([&] { return !box.ReadFile("report").empty(); }, [] {}, 20))
        << box.ReadFile("logind.log");
    ASSERT_EQ(box.ReadFile("report"), "ready\n") << box.ReadFile("logind.log");

    sys::PowerBackend& power = sys::Power();
    std::vector<bool> seen;
    int handle = -1;
    const auto caller = std::this_thread::get_id();
    bool onCaller = true;
    ASSERT_TRUE(power.WatchShutdown([&](bool starting) {
        seen.push_back(starting);
        onCaller = onCaller && std::this_thread::get_id() == caller;
        if (starting) power.ReleaseInhibitor(handle);
    }));
    handle = power.Inhibit("shutdown", "Saving the job list", "delay");
    EXPECT_GE(handle, 0);
    // The fake sends a signal from another connection and one with a wrong argument before its
    // own: only its own true, then its false after the release, may arrive.
    WaitFor([&] { return seen.size() >= 2; }, TurnEventLoop, 30);
    TurnEventLoop();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(box.ReadFile("report"), "ready\ninhibit shutdown delay\nreleased\n");

    power.UnwatchShutdown();
    logind.Stop();
    bus.Stop();
}

}  // namespace
