// One job for one torrent: every road by which a job enters the window, given a torrent that is
// a job's already under another path, shows "Job already exist!", adds no job and leaves no copy
// of its own in the torrent store. A name typed in a terminal is the job of the file it names
// there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "client/ui/mainentry.h"
#include "client/ui/smulti.h"
#include "platform/sys/sysfile.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/support/httpserver.h"

namespace cltui {
namespace {

std::string Bencoded(const std::string& text) {
    return std::to_string(text.size()) + ":" + text;
}

// One torrent of a five-byte file "film", whatever `tracker` says: the same info dictionary,
// so the same info hash, in files that differ.
std::string FilmTorrent(const std::string& tracker) {
    return "d8:announce" + Bencoded("http://127.0.0.1:9/" + tracker) +
           "4:infod6:lengthi5e4:name4:film12:piece lengthi16384e6:pieces20:" +
           std::string(20, 'h') + "ee";
}

struct OneJobTest : MainWindowTest {
    TClipboardWatchRecorder watch;
    TfrmMain* f = nullptr;
    // What the job dialog gets: the path typed into an empty dialog, and whether it starts.
    std::string typed;
    bool immediately = false;
    // The user cancels the job dialog without pressing OK.
    bool cancel = false;

    void SetUp() override {
        MainWindowTest::SetUp();
        SetClipboardWatch(&watch);
        answer = [this](TCustomForm* form) {
            if (auto* several = dynamic_cast<TfrmAddMulti*>(form)) {
                several->Button3->Click();  // every row
                several->Button1->Click();
                return several->ModalResult();
            }
            if (auto* job = dynamic_cast<TfrmJob*>(form)) {
                if (!typed.empty()) job->edTorrent->SetText(typed);
                job->rbManual->SetChecked(!immediately);
                job->rbImmediately->SetChecked(immediately);
                if (!cancel) job->btOK->Click();
                // Refused, the dialog stays open: the user gives up.
                if (job->ModalResult() == mrNone) job->btCancel->Click();
                return job->ModalResult();
            }
            return int(mrCancel);
        };
        f = Make();
        ASSERT_TRUE(ProcessCommandLine({}));  // the options applied, start-up complete
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetClipboardWatch(nullptr);
    }
    // The names in the torrent store.
    std::set<std::string> Store() {
        std::set<std::string> names;
        std::error_code failed;
        for (const auto& e :
             std::filesystem::directory_iterator(f->Core.TorrentFolder.Str(), failed))
            names.insert(e.path().filename().string());
        return names;
    }
    std::string Refusals() {
        std::string text;
        for (const auto& m : dialogs.Messages) text += m.Text + "|";
        return text;
    }

    // A second start given `files` in the folder `here`, as its sender makes the list (each
    // file copied into the store, or not) and the window takes it: one file is offered in the
    // job dialog, several in add-several. Returns the paths sent.
    std::vector<std::string> SecondStart(const std::vector<std::string>& files,
                                         const std::string& here = "/") {
        QStringList list;
        const int32_t count = BuildHandOverList(files, box.Dir(), here, list);
        QString packed;
        PackArguments(packed, list);
        HandOverLines().Clear();
        COPYDATASTRUCT data{uintptr_t(count), uint32_t(packed.length + 1), packed.c_str()};
        f->Perform(WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
        f->DeliverPostedMessages();
        std::vector<std::string> sent;
        for (int32_t i = 2; i < list.Count(); i += 3) sent.push_back(list.Get(i)->Str());
        return sent;
    }

    // The path the hand-over road last sent: the second start's copy in the store, or the file
    // itself when it made none.
    std::string handedOver;
    // Every road by which a file enters the window, each taken as a user takes it.
    struct Road {
        const char* name;
        std::function<void(const std::string& path)> add;
    };
    std::vector<Road> Roads() {
        return {
            {"Open",
             [this](const std::string& p) {
                 dialogs.Files.push_back(p);
                 f->OpenTorrent1->Click();
             }},
            {"Add Job",
             [this](const std::string& p) {
                 typed = p;
                 f->AddTorrent2Click(nullptr);
                 typed.clear();
             }},
            {"add-several",
             [](const std::string& p) {
                 QStringList rows;
                 rows.Add("", 0, 0);
                 rows.Add("", 0, 0);
                 rows.Add(p.c_str(), int32_t(p.size()), 0);
                 ShowAddMultiDialog(rows);
             }},
            {"command line", [](const std::string& p) { ProcessCommandLine({p}); }},
            {"hand-over",
             [this](const std::string& p) {
                 // A copy in the store under "[n]name" (or the file itself when it makes none).
                 const std::vector<std::string> sent = SecondStart({p});
                 handedOver = sent.empty() ? std::string() : sent[0];
             }},
            {"clipboard",
             [this](const std::string& p) {
                 clipboard.Content = p;
                 watch.Change();
             }},
        };
    }
};

TEST_F(OneJobTest, EveryRoadRefusesTheSameTorrentUnderAnotherPath) {
    box.WriteFile("a.torrent", FilmTorrent("first"));
    dialogs.Files.push_back(box.Path("a.torrent"));
    f->OpenTorrent1->Click();
    ASSERT_EQ(f->Core.JobList.count, 1) << Refusals();
    const std::set<std::string> store = Store();
    ASSERT_EQ(store.size(), 1u);  // the first job's copy

    size_t refusals = 0;
    for (const Road& r : Roads()) {
        const std::string path = box.Path(std::string("elsewhere/") + r.name + ".torrent");
        box.WriteFile(std::string("elsewhere/") + r.name + ".torrent", FilmTorrent(r.name));
        handedOver.clear();
        r.add(path);
        if (!handedOver.empty()) {
            EXPECT_NE(handedOver, path);  // the hand-over sent a copy
        }
        EXPECT_EQ(f->Core.JobList.count, 1) << r.name;
        ASSERT_EQ(dialogs.Messages.size(), ++refusals) << r.name << ": " << Refusals();
        EXPECT_EQ(dialogs.Messages.back().Text, "Job already exist!") << r.name;
        EXPECT_EQ(Store(), store) << r.name;                   // no copy left behind
        EXPECT_TRUE(sys::PathExists(path.c_str())) << r.name;  // the user's file stays
    }
    EXPECT_EQ(f->lvJobList->Items.Count(), 1);
}

// A file that is no torrent (a disc image chosen by mistake) is refused on every road after its
// first bytes: it is neither read nor copied whole, so the window is not held while it would be.
TEST_F(OneJobTest, EveryRoadRefusesAFileThatIsNoTorrentAfterItsFirstBytes) {
    // 1 GiB left a hole: it costs no disk, and a whole read or copy would show. Named as a
    // torrent, so that the clipboard monitor takes it too.
    constexpr int64_t kImage = 1LL << 30;
    const std::set<std::string> store = Store();
    size_t refusals = 0;
    for (const Road& r : Roads()) {
        const std::string name = std::string("images/") + r.name + ".torrent";
        box.WriteFileWithHole(name, std::string("\0CD001", 6), kImage);
        const std::string path = box.Path(name);
        handedOver.clear();
        const int64_t before = qtest::BytesReadByThisThread();
        ASSERT_GE(before, 0) << "/proc/thread-self/io cannot be read";
        r.add(path);
        const int64_t read = qtest::BytesReadByThisThread() - before;
        EXPECT_LT(read, 1 << 20) << r.name << " read " << read;
        if (!handedOver.empty()) {
            EXPECT_EQ(handedOver, path);  // the hand-over sent no copy
        }
        EXPECT_EQ(f->Core.JobList.count, 0) << r.name;
        ASSERT_EQ(dialogs.Messages.size(), ++refusals) << r.name << ": " << Refusals();
        EXPECT_EQ(dialogs.Messages.back().Text, path + "\n\nThe torrent could not be parsed.")
            << r.name;
        EXPECT_EQ(Store(), store) << r.name;  // nothing copied into the store
    }
}

// A file that begins as a torrent but does not parse is copied into the store by a second start
// before the window reads it. The job dialog refuses the copy, and the copy goes with the
// refusal, on the one-file road and on each row of add-several alike: tries that fail add
// nothing to the store, and the user's own file stays as it was.
TEST_F(OneJobTest, ACopyRefusedAsUnparsableLeavesTheStoreAsItWas) {
    std::ifstream fixture(qtest::SourceDir() + "tests/data/torrents/multi_64k.torrent",
                          std::ios::binary);
    std::string head(200, '\0');
    ASSERT_TRUE(fixture.read(head.data(), std::streamsize(head.size())));
    std::mt19937 random(7);
    std::string noise(300 << 10, '\0');
    for (char& c : noise) c = char(random());
    struct Kind {
        const char* name;
        std::string bytes;
    };
    const Kind kinds[] = {
        {"cut short", head},                // the first 200 bytes of a real torrent
        {"broken", "d8:announce" + noise},  // a torrent's first key, then noise
    };
    struct Road {
        const char* name;
        int files;  // one goes to the job dialog, more to add-several
    };
    const Road roads[] = {{"second start", 1}, {"add-several", 2}};

    const std::string store = f->Core.TorrentFolder.Str();
    for (const Kind& k : kinds) {
        for (const Road& r : roads) {
            const std::string what = std::string(k.name) + " x " + r.name;
            std::vector<std::string> files;
            for (int i = 0; i < r.files; ++i) {
                const std::string name = "user/" + what + " " + std::to_string(i) + ".torrent";
                box.WriteFile(name, k.bytes);
                files.push_back(box.Path(name));
            }
            std::vector<std::string> sha1;
            for (const std::string& file : files) sha1.push_back(qtest::Sha1Sum(file));
            ASSERT_EQ(sha1[0].size(), 40u) << "sha1sum (coreutils) gave no digest";
            const std::set<std::string> before = Store();
            dialogs.Messages.clear();
            shown.clear();
            for (int round = 0; round < 2; ++round) {  // each try used to leave one more copy
                const std::vector<std::string> sent = SecondStart(files);
                ASSERT_EQ(sent.size(), files.size()) << what;
                for (const std::string& copy : sent) {
                    ASSERT_EQ(copy.rfind(store + "[", 0), 0u) << what << ": " << copy;
                    EXPECT_NE(Refusals().find(copy + "\n\nThe torrent could not be parsed.|"),
                              std::string::npos)
                        << what << ": " << Refusals();
                }
                EXPECT_EQ(Store(), before) << what << " try " << round;
            }
            EXPECT_EQ(dialogs.Messages.size(), 2u * files.size()) << what << ": " << Refusals();
            EXPECT_EQ(shown.front(), r.files > 1 ? "TfrmAddMulti" : "TfrmJob") << what;
            EXPECT_EQ(f->Core.JobList.count, 0) << what;
            for (size_t i = 0; i < files.size(); ++i)
                EXPECT_EQ(qtest::Sha1Sum(files[i]), sha1[i]) << what;
        }
    }
}

// A file of the user's in the torrent store, named as a second start names its copies, is handed
// over by a second start as it is. Refused as unparsable or as the twin of a job's torrent, it
// stays as it was: only the copies that a second start makes itself are deleted (above).
TEST_F(OneJobTest, AUsersFileNamedAsACopyIsNeverDeletedWhenRefused) {
    box.WriteFile("a.torrent", FilmTorrent("first"));
    dialogs.Files.push_back(box.Path("a.torrent"));
    f->OpenTorrent1->Click();
    ASSERT_EQ(f->Core.JobList.count, 1) << Refusals();
    const std::string user = f->Core.TorrentFolder.Str() + "[1]x.torrent";
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"broken", "d8:announce" + std::string(300, 'x'),
         user + "\n\nThe torrent could not be parsed."},
        {"twin", FilmTorrent("twin"), "Job already exist!"},
    };
    for (const Case& c : cases) {
        box.WriteFile("Torrent/[1]x.torrent", c.bytes);
        const std::string sha1 = qtest::Sha1Sum(user);
        ASSERT_EQ(sha1.size(), 40u) << "sha1sum (coreutils) gave no digest";
        dialogs.Messages.clear();
        EXPECT_EQ(SecondStart({user}), std::vector<std::string>{user}) << c.what;
        ASSERT_EQ(dialogs.Messages.size(), 1u) << c.what << ": " << Refusals();
        EXPECT_EQ(dialogs.Messages[0].Text, c.message) << c.what;
        EXPECT_EQ(f->Core.JobList.count, 1) << c.what;
        EXPECT_EQ(qtest::Sha1Sum(user), sha1) << c.what;
    }
}

// A torrent that parses, handed over and cancelled without OK, keeps its copy in the store as
// before: nothing refused it.
TEST_F(OneJobTest, ACancelledCopyOfATorrentThatParsesStays) {
    box.WriteFile("user/film.torrent", FilmTorrent("first"));
    cancel = true;
    const std::vector<std::string> sent = SecondStart({box.Path("user/film.torrent")});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Store(), std::set<std::string>{"[1]film.torrent"});
    EXPECT_TRUE(sys::PathExists(sent[0].c_str()));
    EXPECT_EQ(f->Core.JobList.count, 0);
    EXPECT_TRUE(dialogs.Messages.empty()) << Refusals();
}

// A torrent past the 32 MiB of a fetch is read whole once as it is added: the job dialog's
// check hands its info hash to the adding, which finds the twin that the next road brings.
TEST_F(OneJobTest, ALargeTorrentIsReadOnceAsItIsAddedAndItsTwinRefused) {
    const int64_t padding = 33LL << 20;
    // A comment of `padding` bytes left a hole, around one info dictionary; in the store, where
    // the file is used in place, so that no copy is read.
    auto write = [&](const std::string& name, const std::string& tracker) {
        const std::string head = "d7:comment" + std::to_string(padding) + ":";
        box.WriteFileWithHole("Torrent/" + name, head, padding, FilmTorrent(tracker).substr(1));
        return box.Path("Torrent/" + name);
    };
    struct Case {
        const char* road;
        const char* file;
        int32_t jobs;
        size_t refusals;
    };
    const Case cases[] = {
        {"Open", "film.torrent", 1, 0},          // added
        {"command line", "twin.torrent", 1, 1},  // the same info dictionary: refused
    };
    const std::vector<Road> roads = Roads();
    for (const Case& c : cases) {
        const std::string path = write(c.file, c.file);
        auto road = std::find_if(roads.begin(), roads.end(),
                                 [&](const Road& r) { return std::string(r.name) == c.road; });
        ASSERT_NE(road, roads.end()) << c.road;
        const int64_t before = qtest::BytesReadByThisThread();
        ASSERT_GE(before, 0) << "/proc/thread-self/io cannot be read";
        road->add(path);
        // Whole once for the check and the info hash, not once more for the hash alone.
        const int64_t read = qtest::BytesReadByThisThread() - before;
        EXPECT_LT(read, 2 * padding) << c.road << " read " << read << " of " << padding;
        EXPECT_EQ(f->Core.JobList.count, c.jobs) << c.road;
        ASSERT_EQ(dialogs.Messages.size(), c.refusals) << c.road << ": " << Refusals();
        if (c.refusals > 0) {
            EXPECT_EQ(dialogs.Messages.back().Text, "Job already exist!");
        }
        EXPECT_TRUE(sys::PathExists(path.c_str())) << c.road;  // the user's file stays
    }
    EXPECT_FALSE(f->Core.JobAt(0)->ExInfoHash.IsEmpty());
    EXPECT_FALSE(f->Core.JobAt(0)->InfoHashPending);
}

// A torrent file named in a terminal, by a bare name or a relative path, on the first start and
// on a second start made in another folder than the window's: the job of that very file, read
// and sized, with a path that names it from any folder. A name of no file is refused by the job
// dialog with a message that names it as typed, and no job is added.
TEST_F(OneJobTest, ANameTypedInATerminalIsTakenInTheTerminalsFolder) {
    // One 1 MiB piece, so that the job is sized in whole MiB; each torrent has its own name.
    auto sized = [](const std::string& name) {
        return "d8:announce" + Bencoded("http://127.0.0.1:9/a") + "4:infod6:lengthi1048576e4:name" +
               Bencoded(name) + "12:piece lengthi1048576e6:pieces20:" + std::string(20, 'h') + "ee";
    };
    box.WriteFile("term/sub/keep", "");
    const std::string term = box.Path("term/");
    const std::string store = f->Core.TorrentFolder.Str();
    struct Case {
        bool second;           // a second start, else the first start's command line
        const char* argument;  // typed in term/
        const char* file;      // the file it names under term/, null: none
    };
    const Case cases[] = {
        {false, "first-bare.torrent", "first-bare.torrent"},
        {false, "../term/sub/first-rel.torrent", "sub/first-rel.torrent"},
        {false, "first-none.torrent", nullptr},
        {true, "second-bare.torrent", "second-bare.torrent"},
        {true, "./sub//second-rel.torrent", "sub/second-rel.torrent"},
        {true, "second-none.torrent", nullptr},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.second ? "second start: " : "first start: ") + c.argument;
        const std::string name = c.file ? std::filesystem::path(c.file).filename().string() : "";
        if (c.file) box.WriteFile(std::string("term/") + c.file, sized(name));
        const int32_t jobs = f->Core.JobList.count;
        dialogs.Messages.clear();
        std::string sent;
        if (c.second) {
            const std::vector<std::string> paths = SecondStart({c.argument}, term);
            ASSERT_EQ(paths.size(), 1u) << what;
            sent = paths[0];
        } else {
            // The window's own folder is term/ only while its command line is read.
            const std::string was = sys::CurrentFolder();
            ASSERT_EQ(::chdir(term.c_str()), 0) << what;
            ProcessCommandLine({c.argument});
            ASSERT_EQ(::chdir(was.c_str()), 0) << what;
        }
        if (!c.file) {
            // Sent as typed, and refused by that name, not as a path of a folder the user
            // never named.
            if (c.second) {
                EXPECT_EQ(sent, c.argument) << what;
            }
            ASSERT_EQ(dialogs.Messages.size(), 1u) << what << ": " << Refusals();
            EXPECT_EQ(dialogs.Messages[0].Text,
                      std::string(c.argument) +
                          "\n\nThere is no such file, and this is not a web address.")
                << what;
            EXPECT_EQ(f->Core.JobList.count, jobs) << what;
            continue;
        }
        EXPECT_TRUE(dialogs.Messages.empty()) << what << ": " << Refusals();
        ASSERT_EQ(f->Core.JobList.count, jobs + 1) << what;
        const QItemTagEx* job = f->Core.JobAt(jobs);
        // The second start's copy in the store, or the user's file itself by its full path.
        EXPECT_EQ(job->Torrent.Str(), c.second ? store + "[1]" + name : term + c.file) << what;
        EXPECT_EQ(job->ExRecommend.Str(), name) << what;  // read
        EXPECT_EQ(job->ExSize, 1) << what;                // and sized
    }
}

TEST_F(OneJobTest, ALinkWhoseFetchedTorrentIsAJobLeavesOnceFetched) {
    box.WriteFile("a.torrent", FilmTorrent("first"));
    dialogs.Files.push_back(box.Path("a.torrent"));
    f->OpenTorrent1->Click();
    ASSERT_EQ(f->Core.JobList.count, 1) << Refusals();
    const std::set<std::string> store = Store();

    const std::string body = FilmTorrent("served");
    qtest::ScriptedHttpServer server([&](const std::string&) {
        qtest::HttpScript s;
        s.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body);
        return s;
    });
    // Nothing is known of a link before its job runs: it is added and started.
    immediately = true;
    ProcessCommandLine({server.Url("/film.torrent")});
    ASSERT_EQ(f->Core.JobList.count, 2) << Refusals();
    ASSERT_EQ(f->lvJobList->Items.Count(), 2);
    // The fetch, then the next tick: the second job goes with a message (safety bound only).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((f->Core.JobList.count > 1 || dialogs.Messages.empty()) &&
           std::chrono::steady_clock::now() < end) {
        f->tUpdateTimer(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(f->Core.JobList.count, 1);
    ASSERT_EQ(dialogs.Messages.size(), 1u) << Refusals();
    EXPECT_EQ(dialogs.Messages[0].Text, "Job already exist!");
    EXPECT_EQ(f->lvJobList->Items.Count(), 1);
    EXPECT_EQ(f->lvJobList->Items[0]->Data, f->Core.JobAt(0));
    EXPECT_EQ(Store(), store);  // the fetched torrent and its job's files went with it
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Every road that takes a source text sorts it alike: an address whose scheme no job fetches and
// a name of no file are refused by the job dialog, each with its own message naming the text as
// it was given, and add no job; an address without its scheme is a link job that fetches its
// torrent as http.
TEST_F(OneJobTest, EveryRoadSortsSourcesThatAreNoFile) {
    auto torrentNamed = [](const std::string& name) {
        return "d8:announce" + Bencoded("http://127.0.0.1:9/a") + "4:infod6:lengthi5e4:name" +
               Bencoded(name) + "12:piece lengthi16384e6:pieces20:" + std::string(20, 'h') + "ee";
    };
    qtest::ScriptedHttpServer server([&](const std::string& request) {
        // "GET /<name>.torrent ...": a torrent of that name.
        const size_t from = request.find('/') + 1;
        const std::string name = request.substr(from, request.find(".torrent") - from);
        const std::string body = torrentNamed(name);
        qtest::HttpScript s;
        s.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body);
        return s;
    });
    const std::string address = server.Url("/").substr(std::string("http://").size());
    immediately = true;
    for (const Road& r : Roads()) {
        const std::string road = r.name;
        if (road == "Open" || road == "clipboard") continue;  // they bring files, or http only
        struct Refused {
            std::string text, why;
        };
        const Refused refused[] = {
            {"https://" + address + "x.torrent", "Only http:// addresses can be fetched."},
            {"none.torrent", "There is no such file, and this is not a web address."},
        };
        for (const Refused& c : refused) {
            dialogs.Messages.clear();
            r.add(c.text);
            ASSERT_EQ(dialogs.Messages.size(), 1u) << road << ": " << c.text;
            EXPECT_EQ(dialogs.Messages[0].Text, c.text + "\n\n" + c.why) << road;
            EXPECT_EQ(f->Core.JobList.count, 0) << road << ": " << c.text;
        }
    }
    EXPECT_TRUE(server.Requests().empty());

    // A link job a road, each its own torrent, all running at once.
    f->Core.AppOption.MaxRunning = 8;
    std::vector<std::string> names;
    for (const Road& r : Roads()) {
        const std::string road = r.name;
        if (road == "Open" || road == "clipboard") continue;
        names.push_back(road);
        std::replace(names.back().begin(), names.back().end(), ' ', '-');
        dialogs.Messages.clear();
        r.add(address + names.back() + ".torrent");
        EXPECT_TRUE(dialogs.Messages.empty()) << road << ": " << Refusals();
        ASSERT_EQ(f->Core.JobList.count, int32_t(names.size())) << road;
        const QItemTagEx* job = f->Core.JobAt(int32_t(names.size()) - 1);
        EXPECT_TRUE(job->IsLink) << road;
        EXPECT_EQ(job->Torrent.Str(), address + names.back() + ".torrent") << road;
    }
    // Each job reads the torrent it fetched (safety bound only).
    auto fetched = [&] {
        for (size_t i = 0; i < names.size(); ++i)
            if (f->Core.JobAt(int32_t(i))->ExRecommend.Str() != names[i]) return false;
        return true;
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fetched() && std::chrono::steady_clock::now() < end) {
        f->tUpdateTimer(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fetched()) << Refusals();
    EXPECT_EQ(server.Requests().size(), names.size());
}

}  // namespace
}  // namespace cltui
