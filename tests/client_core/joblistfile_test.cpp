// jobs.torrent: its bytes, which items load, the replacing of the list, the ".bak" copy, the
// start-up keeping aside of a file that does not read, and saves that fail part-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "client/core/qconfigfile.h"
#include "client/core/qjoblistfile.h"
#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

// A job entry in the file's own bytes: "Torrent" followed by a dictionary holding the text.
std::string JobBytes(const std::string& torrent, bool deleted = false) {
    return "d" + std::string(deleted ? "9:ExDeletedi1e" : "") + "7:Torrentd" +
           std::to_string(torrent.size()) + ":" + torrent + "ee";
}
std::string JobListBytes(const std::string& items) {
    return "d17:Quorlavin JobListi1el" + items + "ee";
}

// A disc image chosen by mistake: 1 GiB, as much as a job list may be, all but its first bytes
// left a hole, so that it costs no disk and a whole read would show.
constexpr int64_t kImage = int64_t(1) << 30;
const std::string kImageHead("\0CD001", 6);

class JobListFile : public ::testing::Test {
  protected:
    JobListFile() {
        sys::MakeDirectory(box.Path("prog").c_str());
        core.ProgramFolder = QString(box.Path("prog/"));
    }
    void AddJob(const char* torrent) {
        auto* e = new QItemTagEx;
        e->Torrent = torrent;
        core.JobList.Add(e);
        ++core.JobCount;
    }
    // The sources of the list, one "|" after each.
    std::string Sources() const {
        std::string s;
        for (int32_t i = 0; i < core.JobList.count; ++i) s += core.JobAt(i)->Torrent.Str() + "|";
        return s;
    }
    bool Exists(const std::string& relative) const {
        return sys::PathExists(box.Path(relative).c_str());
    }

    qtest::Sandbox box;
    QClientCore core;
};

TEST_F(JobListFile, AnEmptyListWritesTheBareFileAndAnEmptyFileEmptiesTheList) {
    ASSERT_TRUE(SaveJobList(core, QString()));
    EXPECT_EQ(box.ReadFile("prog/jobs.torrent"), "d17:Quorlavin JobListi1elee");
    AddJob("/t/a.torrent");
    EXPECT_FALSE(LoadJobList(core, QString(), true));  // a valid empty list still replaces
    EXPECT_EQ(core.JobList.count, 0);
    EXPECT_EQ(core.JobCount, 0);
}

TEST_F(JobListFile, ItemsThatAreNotJobsAreSkipped) {
    const std::string text =
        JobListBytes(JobBytes("/t/a.torrent") + "l4:junke"  // a list between two jobs
                     + "3:abc"                              // a bare string
                     + "d6:ExSizei5ee"                      // a job without a source
                     + JobBytes("/t/b.torrent", true));
    EXPECT_TRUE(LoadJobListText(core, text.data(), int32_t(text.size()), true));
    EXPECT_EQ(Sources(), "/t/a.torrent|/t/b.torrent|");
    EXPECT_EQ(core.JobCount, 2);
    EXPECT_EQ(core.DeletedCount, 1);
}

TEST_F(JobListFile, WritesEveryEntryAndReadsItBack) {
    AddJob("/t/a.torrent");
    AddJob("http://site/b.torrent");
    core.JobAt(1)->IsLink = true;
    ASSERT_TRUE(SaveJobList(core, QString()));
    QClientCore other;
    other.ProgramFolder = core.ProgramFolder;
    EXPECT_TRUE(LoadJobList(other, QString(), true));
    ASSERT_EQ(other.JobList.count, 2);
    EXPECT_EQ(other.JobAt(1)->Torrent, "http://site/b.torrent");
    EXPECT_TRUE(other.JobAt(1)->IsLink);
}

TEST_F(JobListFile, OpeningReplacesAndMergingAddsOnlyNewSources) {
    box.WriteFile("other.torrent",
                  JobListBytes(JobBytes("/t/x.torrent") + JobBytes("/t/y.torrent") +
                               JobBytes("/t/y.torrent")));
    QString other(box.Path("other.torrent"));
    AddJob("/t/a.torrent");
    // Opening the same list twice gives the same jobs, duplicates inside the file included.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(LoadJobList(core, other, true));
        EXPECT_EQ(Sources(), "/t/x.torrent|/t/y.torrent|/t/y.torrent|");
        EXPECT_EQ(core.JobCount, 3);
    }
    core.ClearJobs(true);
    AddJob("/T/X.TORRENT");
    EXPECT_TRUE(LoadJobList(core, other, false));  // a source already listed is left out
    EXPECT_EQ(Sources(), "/T/X.TORRENT|/t/y.torrent|");
}

TEST_F(JobListFile, ATextThatIsNotAJobListKeepsTheList) {
    const std::string texts[] = {
        "",                                                    // empty or unreadable file
        "not bencode",                                         // does not parse
        "d8:announce9:http://x/4:infod4:name1:aee",            // an ordinary torrent
        "d17:Quorlavin JobListi1ee",                           // the key with nothing after it
        "l" + JobBytes("/t/z.torrent") + "e",                  // jobs without the key
        JobListBytes(JobBytes("/t/z.torrent")).substr(0, 30),  // cut short
    };
    AddJob("/t/a.torrent");
    AddJob("/t/b.torrent");
    AddJob("/t/c.torrent");
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(LoadJobListText(core, t.data(), int32_t(t.size()), true));
        EXPECT_EQ(Sources(), "/t/a.torrent|/t/b.torrent|/t/c.torrent|");
        EXPECT_EQ(core.JobCount, 3);
    }
    EXPECT_TRUE(LoadJobList(core, QString(box.Path("missing.torrent")), true));
    EXPECT_EQ(core.JobList.count, 3);
}

// A 1 GiB disc image chosen by mistake is refused after its first bytes, on both roads (opening
// in place of the list, and merging), and a FIFO without being opened for reading, which would
// wait for a writer for ever. The jobs listed stay as they are.
TEST_F(JobListFile, AFileThatIsNoJobListIsRefusedAfterItsFirstBytes) {
    box.WriteFileWithHole("disc.iso", kImageHead, kImage - kImageHead.size());
    ASSERT_EQ(::mkfifo(box.Path("pipe").c_str(), 0600), 0);
    AddJob("/t/a.torrent");
    AddJob("/t/b.torrent");
    for (const char* name : {"disc.iso", "pipe"}) {
        for (bool replace : {true, false}) {
            SCOPED_TRACE(std::string(name) + (replace ? " opened" : " merged"));
            const std::string path = box.Path(name);
            bool loaded = false;
            const qtest::CallTrace trace =
                qtest::TraceCall([&] { loaded = LoadJobList(core, QString(path), replace); }, path);
            ASSERT_TRUE(trace.ended) << "still waits";
            EXPECT_FALSE(trace.openedFifo);
            EXPECT_GE(trace.bytesRead, 0) << "/proc/thread-self/io cannot be read";
            EXPECT_LT(trace.bytesRead, 1 << 20) << "of a file of " << kImage << " bytes";
            EXPECT_TRUE(loaded);
            EXPECT_EQ(Sources(), "/t/a.torrent|/t/b.torrent|");
            EXPECT_EQ(core.JobCount, 2);
        }
    }
}

TEST_F(JobListFile, BackupCopyFollowsTheOption) {
    for (bool backup : {true, false}) {
        SCOPED_TRACE(backup);
        sys::DeleteFile(box.Path("prog/jobs.torrent").c_str());
        sys::DeleteFile(box.Path("prog/jobs.torrent.bak").c_str());
        core.AppOption.Backup = backup;
        core.ClearJobs(true);
        ASSERT_TRUE(SaveJobList(core, QString()));
        EXPECT_FALSE(Exists("prog/jobs.torrent.bak"));  // no old file: nothing to copy
        const std::string first = box.ReadFile("prog/jobs.torrent");
        AddJob("/t/a.torrent");
        ASSERT_TRUE(SaveJobList(core, QString()));
        EXPECT_EQ(Exists("prog/jobs.torrent.bak"), backup);
        if (backup) {
            EXPECT_EQ(box.ReadFile("prog/jobs.torrent.bak"), first);
        }
        // Two saves in a row, as on the way out, leave the copy equal to the file.
        ASSERT_TRUE(SaveJobList(core, QString()));
        if (backup) {
            EXPECT_EQ(box.ReadFile("prog/jobs.torrent.bak"), box.ReadFile("prog/jobs.torrent"));
        }
    }
}

// The ".bak" copy is made of a regular file only: a FIFO in the list's place (one that the
// start-up load found, or a path chosen to save as) would hold the save, opened for reading to
// be copied, until a writer came. The save puts the list in its place.
TEST_F(JobListFile, ASaveOverAFifoMakesNoBackupCopyOfIt) {
    core.AppOption.Backup = true;
    AddJob("/t/a.torrent");
    ASSERT_TRUE(SaveJobList(core, QString(box.Path("plain.torrent"))));
    struct Case {
        const char* file;
        const char* path;  // as the save is given it
    };
    for (const Case& c : {Case{"prog/jobs.torrent", ""}, Case{"list.torrent", "list.torrent"}}) {
        SCOPED_TRACE(c.file);
        const std::string fifo = box.Path(c.file);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const QString path(*c.path ? box.Path(c.path) : std::string());
        bool saved = false;
        const qtest::CallTrace trace =
            qtest::TraceCall([&] { saved = SaveJobList(core, path); }, fifo);
        ASSERT_TRUE(trace.ended) << "still waits";
        EXPECT_FALSE(trace.openedFifo);
        EXPECT_TRUE(saved);
        EXPECT_EQ(box.ReadFile(c.file), box.ReadFile("plain.torrent"));
        EXPECT_FALSE(Exists(std::string(c.file) + ".bak"));
    }
}

TEST_F(JobListFile, SaveAsWritesACopyElsewhere) {
    AddJob("/t/a.torrent");
    ASSERT_TRUE(SaveJobList(core, QString()));
    ASSERT_TRUE(SaveJobList(core, QString()));
    const std::string file = box.ReadFile("prog/jobs.torrent");
    const std::string bak = box.ReadFile("prog/jobs.torrent.bak");
    AddJob("/t/b.torrent");
    ASSERT_TRUE(SaveJobList(core, QString(box.Path("copy.torrent"))));
    EXPECT_FALSE(Exists("copy.torrent.bak"));  // no file there before
    ASSERT_TRUE(SaveJobList(core, QString(box.Path("copy.torrent"))));
    EXPECT_TRUE(Exists("copy.torrent.bak"));
    EXPECT_EQ(box.ReadFile("prog/jobs.torrent"), file);
    EXPECT_EQ(box.ReadFile("prog/jobs.torrent.bak"), bak);
}

TEST_F(JobListFile, StartUpKeepsAsideAFileThatDoesNotRead) {
    struct Case {
        const char* bytes;
        bool keptAside;
    };
    const Case cases[] = {
        {"d17:Quorlavin JobListi1eld7:Torr", true},  // cut short by a crash
        {"PK\x03\x04 not ours", true},               // some other file
        {"", false},                                 // nothing to keep
        {"d17:Quorlavin JobListi1elee", false},      // a valid empty list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        sys::DeleteFile(box.Path("prog/jobs.torrent.unreadable").c_str());
        box.WriteFile("prog/jobs.torrent", c.bytes);
        EXPECT_FALSE(LoadStartupJobList(core));
        EXPECT_EQ(core.JobList.count, 0);
        EXPECT_EQ(Exists("prog/jobs.torrent.unreadable"), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(box.ReadFile("prog/jobs.torrent.unreadable"), c.bytes);
            // The save that follows writes a new file and no copy of the broken one.
            ASSERT_TRUE(SaveJobList(core, QString()));
            EXPECT_FALSE(Exists("prog/jobs.torrent.bak"));
        }
    }
    box.WriteFile("prog/jobs.torrent", JobListBytes(JobBytes("/t/a.torrent")));
    EXPECT_TRUE(LoadStartupJobList(core));
    EXPECT_EQ(Sources(), "/t/a.torrent|");
}

// At start-up too: a jobs.torrent that is a disc image is kept aside after its first bytes, and a
// FIFO is not opened for reading (the program would never start) nor kept aside, as it holds no
// bytes to keep. The list starts empty either way.
TEST_F(JobListFile, StartUpRefusesAFileThatIsNoJobListAfterItsFirstBytes) {
    const std::string jobs = box.Path("prog/jobs.torrent");
    const std::string aside = jobs + ".unreadable";
    struct Case {
        const char* what;
        bool fifo;
    };
    for (const Case& c : {Case{"disc image", false}, Case{"FIFO", true}}) {
        SCOPED_TRACE(c.what);
        sys::DeleteFile(aside.c_str());
        if (c.fifo)
            ASSERT_EQ(::mkfifo(jobs.c_str(), 0600), 0);
        else
            box.WriteFileWithHole("prog/jobs.torrent", kImageHead, kImage - kImageHead.size());
        bool loaded = true;
        const qtest::CallTrace trace =
            qtest::TraceCall([&] { loaded = LoadStartupJobList(core); }, jobs);
        ASSERT_TRUE(trace.ended) << "still waits";
        EXPECT_FALSE(trace.openedFifo);
        EXPECT_GE(trace.bytesRead, 0) << "/proc/thread-self/io cannot be read";
        EXPECT_LT(trace.bytesRead, 1 << 20) << "of a file of " << kImage << " bytes";
        EXPECT_FALSE(loaded);
        EXPECT_EQ(core.JobList.count, 0);
        struct stat st;
        if (c.fifo) {
            EXPECT_FALSE(Exists("prog/jobs.torrent.unreadable"));
            ASSERT_EQ(::stat(jobs.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            EXPECT_FALSE(Exists("prog/jobs.torrent"));
            ASSERT_EQ(::stat(aside.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, kImage);
        }
    }
}

TEST_F(JobListFile, AWriteThatFailsPartWayLeavesTheOldFiles) {
    AddJob("/t/a.torrent");
    ASSERT_TRUE(SaveJobList(core, QString()));
    ASSERT_TRUE(SaveConfigFile(core, nullptr));
    const std::string jobs = box.ReadFile("prog/jobs.torrent");
    const std::string config = box.ReadFile("prog/config.torrent");
    AddJob("/t/b.torrent");
    core.AppOption.Backup = false;
    // A child whose files may not grow past 16 bytes: every write beyond fails with EFBIG.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool jobsSaved = SaveJobList(core, QString());
        bool configSaved = SaveConfigFile(core, nullptr);
        ::_exit((jobsSaved ? 1 : 0) | (configSaved ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // both saves report their failure
    EXPECT_EQ(box.ReadFile("prog/jobs.torrent"), jobs);
    EXPECT_EQ(box.ReadFile("prog/config.torrent"), config);
    EXPECT_FALSE(Exists("prog/jobs.torrent.tmp"));
    EXPECT_FALSE(Exists("prog/config.torrent.tmp"));
}

}  // namespace
