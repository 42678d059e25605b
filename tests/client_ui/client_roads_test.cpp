// The built client under Xvfb on its roads out and with its job list file: the exit command,
// the close box, a stop signal, and opening job lists, with jobs that run against a tracker
// that never answers. Watched and driven through the probe folder (Q_CLIENT_PROBE).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qconfigfile.h"
#include "tests/client_ui/clientsandbox.h"
#include "tests/client_ui/probefiles.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedtracker.h"

namespace {

using qtest::Joined;
using qtest::LineOf;
using qtest::Lines;
using Clock = std::chrono::steady_clock;
using Process = qtest::SpawnedProcess;

// The files a save writes that have a writer in the program (the order is the core's test's).
const char* const kFiles[] = {"jobs.torrent", "sites.torrent", "tracker.torrent", "user.ini",
                              "config.torrent"};

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

struct ClientRoadsTest : ::testing::Test {
    qtest::Sandbox box;
    std::string probe, client;
    std::unique_ptr<Process> program;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_CLIENT_EXE)) << "the client program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        probe = box.Path("probe/");
        client = box.Path("client/");
        for (const char* d : {"probe", "client", "home", "xdg", "out", "data"})
            mkdir(box.Path(d).c_str(), 0755);
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("home/data"),
                              box.Path("run"));
        WriteConfig(true);
    }

    // config.torrent: the close box hides the window, downloads go to out/.
    void WriteConfig(bool quitOnEmpty) {
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("out/"), [&](QAppOption& o) {
            o.QuitOnClose = false;
            o.QuitOnEmpty = quitOnEmpty;
        }));
    }

    // `count` torrents of small files whose tracker (by default a loopback port nobody listens
    // on) never answers: their jobs run and wait for peers.
    std::vector<std::string> MakeTorrents(int count, std::string announce = std::string()) {
        std::vector<std::string> torrents;
        if (announce.empty())
            announce =
                "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce";
        for (int i = 0; i < count; ++i) {
            std::string name = "data/f" + std::to_string(i) + ".bin";
            box.WriteFile(name, std::string(size_t(40000 + i * 1000), char('a' + i)));
            std::string torrent = box.Path("t" + std::to_string(i) + ".torrent");
            Process mk(
                {"/usr/bin/mktorrent", "-a", announce, "-l", "15", "-o", torrent, box.Path(name)},
                box.Path("mktorrent.log"));
            EXPECT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
            torrents.push_back(torrent);
        }
        return torrents;
    }

    // Starts the program, in `workDir` when given.
    void Start(const std::vector<std::string>& args, const std::string& workDir = "") {
        setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
        setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
        std::vector<std::string> all{Q_CLIENT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        program = std::make_unique<Process>(all, box.Path("client.log"), workDir);
        ASSERT_TRUE(program->Started());
    }

    // Starts the program with one job a torrent (each job dialog answered OK) and waits until
    // every job runs.
    void StartWithRunningJobs(const std::vector<std::string>& torrents) {
        std::string answers;
        for (size_t i = 0; i < torrents.size(); ++i) answers += "TfrmJob btOK\n";
        box.WriteFile("probe/answers", answers);
        Start(torrents);
        std::string counts = "counts jobs=" + std::to_string(torrents.size()) + " ";
        std::string running = "running=" + std::to_string(torrents.size()) + " ";
        auto up = [&](const std::vector<std::string>& l) {
            std::string c = LineOf(l, "counts ");
            return c.rfind(counts, 0) == 0 && c.find(running) != std::string::npos;
        };
        std::vector<std::string> status = WaitStatus(up, 60);
        ASSERT_TRUE(up(status)) << Joined(status) << box.ReadFile("client.log");
    }

    std::vector<std::string> WaitStatus(
        const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
        return qtest::WaitProbeStatus(probe, done, seconds);
    }
    // Appends a command and waits until the probe has taken it (its tick comes twice more).
    void Command(const std::string& line) {
        std::ofstream(probe + "commands", std::ios::app) << line << "\n";
    }
    // Waits until dialogs.txt has `count` lines.
    std::vector<std::string> WaitDialogs(size_t count, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Lines(probe + "dialogs.txt").size() < count && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Lines(probe + "dialogs.txt");
    }
    // The probe's tick count, and a wait until it has passed `ticks` more.
    int Tick() { return qtest::ProbeTick(Lines(probe + "status.txt")); }
    void WaitTicks(int ticks) {
        int until = Tick() + ticks;
        WaitStatus([&](const std::vector<std::string>&) { return Tick() >= until; }, 30);
    }
    std::string File(const std::string& name) { return box.ReadFile("client/" + name); }
    // Polls `done` every 100 ms for at most 30 s (a safety net: it waits on an effect).
    static bool WaitFor(const std::function<bool()>& done) {
        auto end = Clock::now() + std::chrono::seconds(30);
        while (!done() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    }
};

TEST_F(ClientRoadsTest, ExitCommandAsksThenNoKeepsFilesAndYesSavesAllAndEndsWithZero) {
    StartWithRunningJobs(MakeTorrents(2));
    // The job list was saved when each job was added; the other files not yet.
    for (const char* f : {"sites.torrent", "tracker.torrent", "user.ini"})
        ASSERT_FALSE(Exists(client + f)) << f;
    std::string jobsBefore = File("jobs.torrent"), configBefore = File("config.torrent");

    std::ofstream(probe + "answers", std::ios::app) << "MessageBox QUERYEXIT IDNO\n"
                                                    << "MessageBox QUERYEXIT IDYES\n";
    Command("click ExitBitTorrent1");
    std::vector<std::string> shown = WaitDialogs(3, 30);
    ASSERT_EQ(shown.size(), 3u) << Joined(shown);
    EXPECT_EQ(shown[2],
              "MessageBox QUERYEXIT 0x114 \"There're some jobs running, are you sure to exit?\" "
              "-> IDNO");
    WaitTicks(2);
    EXPECT_EQ(program->Wait(0), -1) << "No ended the program";
    EXPECT_EQ(File("jobs.torrent"), jobsBefore);
    EXPECT_EQ(File("config.torrent"), configBefore);
    for (const char* f : {"sites.torrent", "tracker.torrent", "user.ini"})
        EXPECT_FALSE(Exists(client + f)) << f;

    Command("click ExitBitTorrent1");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
    shown = Lines(probe + "dialogs.txt");
    ASSERT_EQ(shown.size(), 4u) << Joined(shown);
    EXPECT_NE(shown[3].find(" -> IDYES"), std::string::npos) << shown[3];
    for (const char* f : kFiles) EXPECT_TRUE(Exists(client + f)) << f;
    // Saved twice on the way out: the copy equals the file.
    EXPECT_EQ(File("jobs.torrent.bak"), File("jobs.torrent"));
    EXPECT_NE(File("jobs.torrent").find("17:Quorlavin JobList"), std::string::npos);
}

TEST_F(ClientRoadsTest, CloseBoxHidesToTheTrayAndWritesNothing) {
    StartWithRunningJobs(MakeTorrents(2));
    std::string jobsBefore = File("jobs.torrent"), configBefore = File("config.torrent");
    Command("closebox");
    auto hidden = [](const std::vector<std::string>& l) {
        return LineOf(l, "visible ") == "visible 0";
    };
    std::vector<std::string> status = WaitStatus(hidden, 30);
    EXPECT_TRUE(hidden(status)) << Joined(status);
    WaitTicks(2);
    EXPECT_EQ(program->Wait(0), -1);
    EXPECT_EQ(Lines(probe + "dialogs.txt").size(), 2u) << "a question came";
    EXPECT_EQ(File("jobs.torrent"), jobsBefore);
    EXPECT_EQ(File("config.torrent"), configBefore);
    for (const char* f : {"sites.torrent", "tracker.torrent", "user.ini"})
        EXPECT_FALSE(Exists(client + f)) << f;
    // The jobs still run.
    EXPECT_NE(LineOf(status, "counts ").find(" running=2 "), std::string::npos) << Joined(status);
}

TEST_F(ClientRoadsTest, StopSignalSavesStopsEveryJobAndEndsWithZero) {
    StartWithRunningJobs(MakeTorrents(2));
    std::vector<std::string> status = Lines(probe + "status.txt");
    std::vector<std::string> resumes;
    for (const char* job : {"job 0 ", "job 1 "}) {
        std::string line = LineOf(status, job);
        size_t at = line.find(" local=");
        ASSERT_NE(at, std::string::npos) << line;
        resumes.push_back(line.substr(at + 7, line.find(' ', at + 7) - at - 7) + ".bits");
        // A running job keeps its resume state in memory until it stops.
        EXPECT_FALSE(Exists(resumes.back())) << resumes.back();
    }
    program->Stop(SIGTERM, 20);  // a safety bound; a busy machine needs a fraction of it
    EXPECT_EQ(program->Wait(0), 0) << box.ReadFile("client.log");
    for (const char* f : kFiles) EXPECT_TRUE(Exists(client + f)) << f;
    // Each job stopped before the end: its resume state is on disk.
    for (const std::string& r : resumes) EXPECT_TRUE(Exists(r)) << r;
}

TEST_F(ClientRoadsTest, OpenJobListKeepsTheJobsForAnOrdinaryTorrentAndReplacesThemForAList) {
    std::vector<std::string> torrents = MakeTorrents(3);
    StartWithRunningJobs(torrents);
    // A copy of the list through Save As, then an ordinary torrent and the copy opened.
    std::string copy = box.Path("copy.torrent");
    std::ofstream(probe + "answers", std::ios::app)
        << "SaveDialog " << copy << "\nOpenDialog " << torrents[0] << "\nOpenDialog " << copy
        << "\n";
    Command("click SaveJobListAs1");
    ASSERT_EQ(WaitDialogs(4, 30).size(), 4u);
    // The dialog's line comes when it closes; the file once the program has written it.
    ASSERT_TRUE(WaitFor([&] { return Exists(copy); }));
    Command("click OpenJobList1");
    ASSERT_EQ(WaitDialogs(5, 30).size(), 5u);
    WaitTicks(2);
    std::vector<std::string> status = Lines(probe + "status.txt");
    EXPECT_EQ(LineOf(status, "counts ").rfind("counts jobs=3 ", 0), 0u) << Joined(status);
    EXPECT_NE(LineOf(status, "counts ").find(" running=3 "), std::string::npos) << Joined(status);

    Command("click OpenJobList1");
    ASSERT_EQ(WaitDialogs(6, 30).size(), 6u);
    // The list's entries come in stopped, in place of the running ones.
    auto replaced = [](const std::vector<std::string>& l) {
        return LineOf(l, "counts ").rfind("counts jobs=3 deleted=0 running=0 ", 0) == 0 &&
               LineOf(l, "job 2 ").find(" running=0 ") != std::string::npos;
    };
    status = WaitStatus(replaced, 30);
    EXPECT_TRUE(replaced(status)) << Joined(status);
    EXPECT_TRUE(LineOf(status, "job 3 ").empty()) << Joined(status);
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

TEST_F(ClientRoadsTest, PreferencesOkWritesTheSettingsFilesAndEveryJobKeepsRunning) {
    // A tracker that answers with no peers, which the jobs take as no error: both reach the
    // running state and stay there.
    WriteConfig(false);
    qtest::ScriptedTracker tracker;
    tracker.SetReply("d8:intervali1800e5:peers0:e");
    StartWithRunningJobs(MakeTorrents(2, tracker.AnnounceUrl()));
    auto bothRunning = [](const std::vector<std::string>& l) {
        for (const char* job : {"job 0 ", "job 1 "})
            if (LineOf(l, job).find(" state=7 running=1 ") == std::string::npos) return false;
        return true;
    };
    std::vector<std::string> status = WaitStatus(bothRunning, 60);
    ASSERT_TRUE(bothRunning(status)) << Joined(status) << box.ReadFile("client.log");
    ASSERT_FALSE(Exists(client + "user.ini"));
    std::string configBefore = File("config.torrent");

    std::ofstream(probe + "answers", std::ios::app) << "TfrmOption cbBackup=0 Button1\n";
    Command("click Preferrence1");
    std::vector<std::string> shown = WaitDialogs(3, 30);
    ASSERT_EQ(shown.size(), 3u) << Joined(shown);
    EXPECT_EQ(shown[2].rfind("TfrmOption", 0), 0u) << shown[2];
    EXPECT_NE(shown[2].find(" -> Button1"), std::string::npos) << shown[2];
    // Saved as on the way out, with the new option (written after the dialog's line).
    auto saved = [&] {
        for (const char* f : kFiles)
            if (!Exists(client + f)) return false;
        return File("config.torrent").find("6:Backupi1e") == std::string::npos;
    };
    EXPECT_TRUE(WaitFor(saved));
    for (const char* f : kFiles) EXPECT_TRUE(Exists(client + f)) << f;
    EXPECT_NE(configBefore.find("6:Backupi1e"), std::string::npos);
    EXPECT_EQ(File("config.torrent").find("6:Backupi1e"), std::string::npos);
    // Nothing was stopped.
    status = Lines(probe + "status.txt");
    EXPECT_TRUE(bothRunning(status)) << Joined(status);
    EXPECT_EQ(program->Wait(0), -1);
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

// Two torrents handed over 0.1 s apart: the second job dialog opens over the first, and the
// probe answers only the dialog on top; the one beneath waits for its turn. Two jobs, and each
// dialog recorded once. On a busy machine both may reach the program before it has taken the
// first: it then offers them together in "Add Multi Jobs", whose answer checks both rows before
// OK, and a job dialog follows for each.
TEST_F(ClientRoadsTest, TwoHandOversInQuickSuccessionGiveTwoJobsAndTwoDialogs) {
    std::vector<std::string> torrents = MakeTorrents(2);
    box.WriteFile("probe/answers",
                  "TfrmJob rbManual=1 btOK\nTfrmJob rbManual=1 btOK\n"
                  "TfrmAddMulti click Button3 Button1\n");
    Start({});
    auto started = [](const std::vector<std::string>& l) {
        return LineOf(l, "startup ") == "startup 1";
    };
    ASSERT_TRUE(started(WaitStatus(started, 30))) << box.ReadFile("client.log");
    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    Process first({Q_CLIENT_EXE, torrents[0]}, box.Path("first.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the gap under test
    Process second({Q_CLIENT_EXE, torrents[1]}, box.Path("second.log"));
    EXPECT_EQ(first.Wait(30), 1) << box.ReadFile("first.log");
    EXPECT_EQ(second.Wait(30), 1) << box.ReadFile("second.log");
    auto both = [](const std::vector<std::string>& l) { return !LineOf(l, "job 1 ").empty(); };
    std::vector<std::string> status = WaitStatus(both, 30);
    ASSERT_TRUE(both(status)) << Joined(status) << Joined(Lines(probe + "dialogs.txt"));
    WaitTicks(2);
    std::vector<std::string> shown = Lines(probe + "dialogs.txt");
    if (!shown.empty() && shown.front() == "TfrmAddMulti -> Button1") shown.erase(shown.begin());
    ASSERT_EQ(shown.size(), 2u) << Joined(Lines(probe + "dialogs.txt"));
    for (const std::string& line : shown) EXPECT_EQ(line, "TfrmJob -> btOK");
    status = Lines(probe + "status.txt");
    EXPECT_TRUE(LineOf(status, "job 2 ").empty()) << Joined(status);
    std::string jobs = LineOf(status, "job 0 ") + LineOf(status, "job 1 ");
    EXPECT_NE(jobs.find("t0.torrent "), std::string::npos) << Joined(status);
    EXPECT_NE(jobs.find("t1.torrent "), std::string::npos) << Joined(status);
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

// A second start given a job's torrent under another name: the running window says "Job already
// exist!" after the job dialog, keeps one job, and the copy the second start put into its store
// goes again.
TEST_F(ClientRoadsTest, ASecondStartWithAJobsTorrentRenamedAddsNoJobAndLeavesNoCopy) {
    std::vector<std::string> torrents = MakeTorrents(1);
    StartWithRunningJobs(torrents);
    box.WriteFile("elsewhere/renamed.torrent", box.ReadFile("t0.torrent"));
    std::ofstream(probe + "answers", std::ios::app) << "TfrmJob btOK\n";
    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    Process second({Q_CLIENT_EXE, box.Path("elsewhere/renamed.torrent")}, box.Path("second.log"));
    EXPECT_EQ(second.Wait(30), 1) << box.ReadFile("second.log");
    std::vector<std::string> shown = WaitDialogs(3, 30);
    ASSERT_EQ(shown.size(), 3u) << Joined(shown);
    EXPECT_EQ(shown[1], "TfrmJob -> btOK");
    EXPECT_EQ(shown[2].rfind("MessageBox JOBEXIST ", 0), 0u) << shown[2];
    EXPECT_NE(shown[2].find("\"Job already exist!\""), std::string::npos) << shown[2];
    WaitTicks(2);
    std::vector<std::string> status = Lines(probe + "status.txt");
    EXPECT_EQ(LineOf(status, "counts ").rfind("counts jobs=1 ", 0), 0u) << Joined(status);
    EXPECT_FALSE(Exists(client + "Torrent/[1]renamed.torrent"));
    EXPECT_TRUE(Exists(box.Path("elsewhere/renamed.torrent")));
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

// A second start given a torrent cut short: its copy in the store is what the running window's
// job dialog refuses as unparsable, and once the user cancels the dialog the copy is gone. The
// user's own file stays as it was.
TEST_F(ClientRoadsTest, ASecondStartWithATorrentCutShortLeavesNoCopy) {
    std::ifstream fixture(qtest::SourceDir() + "tests/data/torrents/multi_64k.torrent",
                          std::ios::binary);
    std::string head(200, '\0');
    ASSERT_TRUE(fixture.read(head.data(), std::streamsize(head.size())));
    box.WriteFile("elsewhere/trunc.torrent", head);
    const std::string user = box.Path("elsewhere/trunc.torrent");
    const std::string sha1 = qtest::Sha1Sum(user);
    ASSERT_EQ(sha1.size(), 40u) << "sha1sum (coreutils) gave no digest";
    box.WriteFile("probe/answers", "TfrmJob btOK\n");  // refused, then the dialog's Cancel
    Start({});
    auto started = [](const std::vector<std::string>& l) {
        return LineOf(l, "startup ") == "startup 1";
    };
    ASSERT_TRUE(started(WaitStatus(started, 30))) << box.ReadFile("client.log");
    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    Process second({Q_CLIENT_EXE, user}, box.Path("second.log"));
    EXPECT_EQ(second.Wait(30), 1) << box.ReadFile("second.log");
    std::vector<std::string> shown = WaitDialogs(2, 30);
    ASSERT_EQ(shown.size(), 2u) << Joined(shown);
    EXPECT_NE(shown[0].find("Torrent/[1]trunc.torrent\\n\\nThe torrent could not be parsed."),
              std::string::npos)
        << shown[0];
    EXPECT_EQ(shown[1], "TfrmJob -> btCancel");
    EXPECT_TRUE(WaitFor([&] { return !Exists(client + "Torrent/[1]trunc.torrent"); }));
    std::error_code failed;
    EXPECT_TRUE(std::filesystem::is_empty(client + "Torrent", failed)) << failed.message();
    std::vector<std::string> status = Lines(probe + "status.txt");
    EXPECT_EQ(LineOf(status, "counts ").rfind("counts jobs=0 ", 0), 0u) << Joined(status);
    EXPECT_EQ(qtest::Sha1Sum(user), sha1);
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

// Torrent files named in a terminal by relative paths: the first start's in its own folder, and
// a second start's bare name in the second start's folder, which the running window does not
// share. Each becomes the job of that file, read and sized as it runs. A name of no file is
// refused by the job dialog with a message that names it, and no job comes of it.
TEST_F(ClientRoadsTest, NamesTypedInATerminalAreTakenInTheTerminalsFolder) {
    std::vector<std::string> torrents = MakeTorrents(2);  // t0.torrent, t1.torrent
    mkdir(box.Path("term").c_str(), 0755);
    // The third OK is refused; with no line left for it, the dialog is cancelled.
    box.WriteFile("probe/answers", "TfrmJob btOK\nTfrmJob btOK\nTfrmJob btOK\n");
    Start({"../t0.torrent"}, box.Path("term"));
    auto runs = [](int job, const std::string& torrent, int size) {
        return [=](const std::vector<std::string>& l) {
            const std::string line = LineOf(l, "job " + std::to_string(job) + " ");
            return line.find(" torrent=" + torrent + " ") != std::string::npos &&
                   line.find(" total=" + std::to_string(size) + " ") != std::string::npos;
        };
    };
    auto first = runs(0, torrents[0], 40000);
    std::vector<std::string> status = WaitStatus(first, 60);
    ASSERT_TRUE(first(status)) << Joined(status) << box.ReadFile("client.log");

    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    Process second({Q_CLIENT_EXE, "t1.torrent"}, box.Path("second.log"), box.Dir());
    EXPECT_EQ(second.Wait(30), 1) << box.ReadFile("second.log");
    auto both = runs(1, client + "Torrent/[1]t1.torrent", 41000);
    status = WaitStatus(both, 60);
    ASSERT_TRUE(both(status)) << Joined(status) << Joined(Lines(probe + "dialogs.txt"));

    Process none({Q_CLIENT_EXE, "none.torrent"}, box.Path("none.log"), box.Dir());
    EXPECT_EQ(none.Wait(30), 1) << box.ReadFile("none.log");
    std::vector<std::string> shown = WaitDialogs(4, 30);
    ASSERT_EQ(shown.size(), 4u) << Joined(shown);
    // Named as typed: the second start's folder is not the window's.
    EXPECT_NE(shown[2].find("\"none.torrent\\n\\nThere is no such file, and this is not a web "
                            "address.\" -> IDOK"),
              std::string::npos)
        << shown[2];
    EXPECT_EQ(shown[3], "TfrmJob -> btCancel");
    WaitTicks(2);
    status = Lines(probe + "status.txt");
    EXPECT_EQ(LineOf(status, "counts ").rfind("counts jobs=2 ", 0), 0u) << Joined(status);
    program->Stop(SIGTERM, 20);
    EXPECT_EQ(program->Wait(0), 0);
}

TEST_F(ClientRoadsTest, AnUnreadableJobListIsKeptAsideAndTheListStartsEmpty) {
    const std::string garbage = "d17:Quorlavin JobListl";  // cut off
    box.WriteFile("client/jobs.torrent", garbage);
    Start({});
    auto started = [](const std::vector<std::string>& l) {
        return LineOf(l, "startup ") == "startup 1";
    };
    std::vector<std::string> status = WaitStatus(started, 30);
    ASSERT_TRUE(started(status)) << Joined(status) << box.ReadFile("client.log");
    EXPECT_EQ(LineOf(status, "counts ").rfind("counts jobs=0 ", 0), 0u) << Joined(status);
    EXPECT_EQ(File("jobs.torrent.unreadable"), garbage);
    // Nothing runs: the exit command asks nothing and writes the empty list.
    Command("click ExitBitTorrent1");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
    EXPECT_TRUE(Lines(probe + "dialogs.txt").empty());
    EXPECT_EQ(File("jobs.torrent"), "d17:Quorlavin JobListi1elee");
    EXPECT_EQ(File("jobs.torrent.unreadable"), garbage);
}

}  // namespace
