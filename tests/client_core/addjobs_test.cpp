// Adding entries to the job list, the duplicate test, the download folders and the options the
// engine reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "client/core/qclientcore.h"
#include "client/core/qimport.h"
#include "client/core/qjoblistfile.h"
#include "engine/qengineoptions.h"
#include "engine/qpaths.h"
#include "platform/sys/sysfile.h"
#include "storage/qpieces.h"
#include "tests/client_core/jobdouble.h"
#include "tests/support/sandbox.h"
#include "toolkit/qutility.h"

namespace {

QItemTagEx* NewEntry(const char* torrent, const char* local = "/s/[1]x.torrent",
                     const char* saveTo = "/d/") {
    auto* e = new QItemTagEx;
    e->Torrent = torrent;
    e->LocalTorrent = local;
    e->Option.SaveTo = saveTo;
    return e;
}

// Every field of an entry as text: what it stores (the job dictionary), then what it never stores.
std::string AllFields(const QItemTagEx& e) {
    std::unique_ptr<QDictionaryElement> stored(e.SaveToElement(nullptr));
    QMemoryStream out;
    EXPECT_TRUE(BencodeEncode(stored.get(), out));
    const QJobControl& c = e.Option.Control;
    std::string text = out.c_str();
    for (int64_t v :
         {int64_t(c.ErrorRetry), int64_t(c.ErrorDelay), int64_t(c.RedownloadRequest),
          int64_t(c.RecheckRequest), int64_t(c.FastCheckRequest), int64_t(e.word),
          int64_t(e.Thread != nullptr), int64_t(e.Status.State), int64_t(e.Status.TotalBytes),
          int64_t(e.PieceBits.size), int64_t(e.PieceList.count), int64_t(e.NotQueued),
          int64_t(e.SpareWord), int64_t(e.SeenRunning), int64_t(e.DetailPage),
          int64_t(e.UploadedSinceTick), int64_t(e.DownloadedSinceTick)})
        text += " " + std::to_string(v);
    return text + " [" + e.NameText.Str() + "][" + e.Status.Name.Str() + "]";
}

class Adding : public ::testing::Test {
  protected:
    ~Adding() override { StartupComplete = false; }
    qtest::RecordingHost host;
    QClientCore core{&host};
};

TEST_F(Adding, JobWithSourceExistsIgnoresLetterCase) {
    core.JobList.Add(NewEntry("/T/Film.torrent", "/s/040104130509[0].torrent"));
    auto* noSource = NewEntry("", "/s/orphan.torrent");
    core.JobList.Add(noSource);
    EXPECT_TRUE(core.JobWithSourceExists(QString()));  // an empty source counts as present
    EXPECT_TRUE(core.JobWithSourceExists("/t/film.TORRENT"));
    EXPECT_TRUE(core.JobWithSourceExists("/S/040104130509[0].torrent"));  // the stored copy
    EXPECT_FALSE(core.JobWithSourceExists("/s/orphan.torrent"));  // entries without a source
    EXPECT_FALSE(core.JobWithSourceExists("/t/film.torrent2"));
}

TEST_F(Adding, AddTorrentFileRefusesIncompleteAndDuplicateEntries) {
    struct Case {
        const char *torrent, *local, *saveTo;
    };
    const Case incomplete[] = {{"", "/s/a", "/d/"}, {"/t/a", "", "/d/"}, {"/t/a", "/s/a", ""}};
    for (const Case& c : incomplete) {
        QItemTagEx* e = NewEntry(c.torrent, c.local, c.saveTo);
        EXPECT_FALSE(core.AddTorrentFile(e));
        delete e;  // the caller keeps a refused entry
    }
    EXPECT_FALSE(core.AddTorrentFile(nullptr));
    EXPECT_EQ(0, host.jobExists);

    ASSERT_TRUE(core.AddTorrentFile(NewEntry("/t/a.torrent")));
    QItemTagEx* twin = NewEntry("/T/A.torrent");
    EXPECT_FALSE(core.AddTorrentFile(twin));
    delete twin;
    EXPECT_EQ(1, host.jobExists);  // "Job already exist!"
    EXPECT_EQ(1, core.JobList.count);
    EXPECT_EQ(1, host.newRows);
}

TEST_F(Adding, AutomaticSaveEveryNthEntry) {
    core.AppOption.AutoSave = true;
    core.AppOption.EverySave = 3;
    const int32_t savesAfter[] = {0, 0, 1, 1, 1, 2};  // at 3 and 6 entries
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(core.AddTorrentFile(NewEntry(("/t/" + std::to_string(i)).c_str())));
        EXPECT_EQ(savesAfter[i], host.jobListSaves) << i + 1 << " entries";
    }
    core.AppOption.AutoSave = false;
    core.AddTorrentFile(NewEntry("/t/x"));
    core.AddTorrentFile(NewEntry("/t/y"));
    EXPECT_EQ(2, host.jobListSaves);
}

TEST_F(Adding, LinksRecordTheirSiteOnceStartupIsComplete) {
    QItemTagEx* early = NewEntry("http://a.example/1.torrent");
    early->IsLink = true;
    ASSERT_TRUE(core.AddTorrentFile(early));
    StartupComplete = true;
    QItemTagEx* referred = NewEntry("http://b.example/2.torrent");
    referred->IsLink = true;
    referred->Option.Refer = "http://b.example/list.html";
    ASSERT_TRUE(core.AddTorrentFile(referred));
    QItemTagEx* direct = NewEntry("http://c.example/3.torrent");
    direct->IsLink = true;
    ASSERT_TRUE(core.AddTorrentFile(direct));
    ASSERT_TRUE(core.AddTorrentFile(NewEntry("/t/file.torrent")));
    EXPECT_EQ("http://b.example/list.html;http://c.example/3.torrent;", host.sites);
}

TEST_F(Adding, DefaultJobOptionsWithoutThePerTorrentTexts) {
    core.AppOption.FOption.Comment = "c";
    core.AppOption.FOption.Refer = "r";
    core.AppOption.FOption.Rename = "n/";
    core.AppOption.FOption.Category = "Quorlavin.Downloaded";
    core.AppOption.FOption.SaveTo = "/d/";
    core.AppOption.FOption.Control.MaxUpload = 7;
    QJobOption o;
    core.CopyDefaultJobOptions(o);
    EXPECT_TRUE(o.Comment.IsEmpty() && o.Refer.IsEmpty() && o.Rename.IsEmpty());
    EXPECT_EQ("Quorlavin.Downloaded", o.Category.Str());
    EXPECT_EQ("/d/", o.SaveTo.Str());
    EXPECT_EQ(7, o.Control.MaxUpload);

    QItemTagEx* e = core.NewJobEntry("/t/a.torrent", "a comment", "http://r.example/");
    EXPECT_EQ("/t/a.torrent", e->Torrent.Str());
    EXPECT_EQ("a comment", e->Option.Comment.Str());
    EXPECT_EQ("http://r.example/", e->Option.Refer.Str());
    EXPECT_TRUE(e->Option.Rename.IsEmpty());
    EXPECT_EQ("/d/", e->Option.SaveTo.Str());
    delete e;
}

TEST_F(Adding, NewJobEntryWithoutOptionsIsTheBlankEntry) {
    // The job dialog fills a job typed in from its fields alone: its entry takes none of the
    // default options, field for field what a new QItemTagEx holds.
    core.AppOption.FOption.SaveTo = "/d/";
    core.AppOption.FOption.Control.MaxUpload = 7;
    const QItemTagEx blank;
    std::unique_ptr<QItemTagEx> made(QClientCore::NewJobEntry(nullptr));
    EXPECT_EQ(AllFields(blank), AllFields(*made));
    EXPECT_EQ(blank.EntrySerial + 1, made->EntrySerial);  // a serial of its own, as any new entry
}

TEST_F(Adding, NewJobEntryFromOptionsIsTheDialogsDefaultsEntry) {
    // The job dialog shows a new job's defaults from this entry: the options' template without
    // its per-torrent texts, the clipboard's link as source and, for a web link, as referrer.
    core.AppOption.FOption.Comment = "c";
    core.AppOption.FOption.Refer = "r";
    core.AppOption.FOption.Rename = "n/";
    core.AppOption.FOption.SaveTo = "/d/";
    core.AppOption.FOption.Type = jtScheduled;
    core.AppOption.FOption.Control.UploadRatio = 5;
    for (const char* link : {"", "/t/a.torrent", "http://r.example/a.torrent"}) {
        QItemTagEx expected;
        expected.Option = core.AppOption.FOption;
        expected.Option.Refer.Clear();
        expected.Option.Comment.Clear();
        expected.Option.Rename.Clear();
        expected.Torrent = link;
        if (std::string_view(link).starts_with("http://")) expected.Option.Refer = link;
        const QString source(link);
        std::unique_ptr<QItemTagEx> made(
            QClientCore::NewJobEntry(&core.AppOption, source, QString(),
                                     expected.Option.Refer.IsEmpty() ? QString() : source));
        EXPECT_EQ(AllFields(expected), AllFields(*made)) << link;
    }
}

// ---- one job for one torrent ----

std::string Bencoded(const std::string& text) {
    return std::to_string(text.size()) + ":" + text;
}

// A torrent of one five-byte file named `name`; `tracker` and `comment` change the file but not
// the torrent's info dictionary, so not its info hash.
std::string TorrentText(const std::string& name, const std::string& tracker = "t",
                        const std::string& comment = std::string()) {
    std::string text = "d8:announce" + Bencoded("http://127.0.0.1:9/" + tracker);
    if (!comment.empty()) text += "7:comment" + Bencoded(comment);
    return text + "4:infod6:lengthi5e4:name" + Bencoded(name) +
           "12:piece lengthi16384e6:pieces20:" + std::string(20, 'h') + "ee";
}

// The torrent TorrentText(name) with a comment of `padding` zero bytes outside its info
// dictionary, so of the same info hash. The comment is left a hole in the file: a torrent of any
// size costs the sandbox no disk.
void WritePaddedTorrent(const qtest::Sandbox& box, const std::string& relative,
                        const std::string& name, int64_t padding) {
    const std::string head = "d7:comment" + std::to_string(padding) + ":";
    box.WriteFileWithHole(relative, head, padding, TorrentText(name).substr(1));
}

class OneJobATorrent : public Adding {
  protected:
    // The import's copies go to "store/": only those may go with a job the list refuses.
    void SetUp() override {
        oldFolder = TorrentFolder();
        ASSERT_TRUE(SetTorrentFolder(QString(box.Path("store/"))));
    }
    // As it was, making no folder: one that went with an earlier test's sandbox stays gone.
    void TearDown() override { RestoreTorrentFolder(oldFolder); }
    bool Exists(const std::string& relative) const {
        return sys::PathExists(box.Path(relative).c_str());
    }

    qtest::Sandbox box;
    QString oldFolder;
    // A file job whose source lies in `folder` and whose stored copy in "store/" holds `text`.
    QItemTagEx* FileJob(const std::string& source, const std::string& text) {
        box.WriteFile(source, text);
        box.WriteFile("store/" + source + ".copy", text);
        return NewEntry(box.Path(source).c_str(), box.Path("store/" + source + ".copy").c_str());
    }
    // A job from a link: its torrent is fetched into `local` once the job runs.
    QItemTagEx* LinkJob(const std::string& url, const std::string& local) {
        QItemTagEx* e = NewEntry(url.c_str(), box.Path("store/" + local).c_str());
        e->IsLink = true;
        return e;
    }
};

TEST_F(OneJobATorrent, TheInfoHashIsTheOneTheJobGivesForTheSameFile) {
    // A link's job tells its hash only once it has fetched the torrent; what the client reads
    // from a file must be the same text, or a fetched twin would never be found.
    const std::string text = TorrentText("film", "a", "note");
    box.WriteFile("a.torrent", text);
    QPieces pieces;
    ASSERT_TRUE(pieces.LoadMetainfo(text.data(), int32_t(text.size()), 0));
    const QString fromJob = UrlEncode(pieces.infoHash.data, 20);
    EXPECT_EQ(fromJob.Str(), TorrentInfoHashText(QString(box.Path("a.torrent"))).Str());
    // Nothing to read: no hash, and the job is not mistaken for another.
    box.WriteFile("list.torrent", "d4:infoi3ee");
    box.WriteFile("cut.torrent", text.substr(0, text.size() - 1));
    for (const char* name : {"missing.torrent", "list.torrent", "cut.torrent", ""})
        EXPECT_TRUE(TorrentInfoHashText(QString(name[0] ? box.Path(name) : "")).IsEmpty()) << name;
}

TEST_F(OneJobATorrent, AddTorrentFileRefusesAnotherPathToATorrentThatIsAJob) {
    ASSERT_TRUE(core.AddTorrentFile(FileJob("a.torrent", TorrentText("film"))));
    struct Case {
        const char* what;
        const char* source;
        std::string text;
        bool added;
    };
    const Case cases[] = {
        {"the same file under another name", "b.torrent", TorrentText("film"), false},
        {"another tracker and a comment around the same info", "c.torrent",
         TorrentText("film", "other", "re-posted"), false},
        {"another torrent", "d.torrent", TorrentText("other film"), true},
        {"the first torrent once more, after another", "e.torrent", TorrentText("film"), false},
    };
    int32_t jobs = 1, refusals = 0;
    for (const Case& c : cases) {
        QItemTagEx* e = FileJob(c.source, c.text);
        const bool added = core.AddTorrentFile(e);
        EXPECT_EQ(c.added, added) << c.what;
        if (!added) delete e;
        jobs += c.added ? 1 : 0;
        refusals += c.added ? 0 : 1;
        EXPECT_EQ(jobs, core.JobList.count) << c.what;
        EXPECT_EQ(refusals, host.jobExists) << c.what;  // "Job already exist!" for each
    }
    // The list's jobs know their hashes; nothing waits to be checked.
    for (int32_t i = 0; i < core.JobList.count; ++i) {
        EXPECT_FALSE(core.JobAt(i)->ExInfoHash.IsEmpty()) << i;
        EXPECT_FALSE(core.JobAt(i)->InfoHashPending) << i;
    }
}

TEST_F(OneJobATorrent, ALinkThatFetchesATorrentOfAnotherJobLeavesTheList) {
    ASSERT_TRUE(core.AddTorrentFile(FileJob("a.torrent", TorrentText("film"))));
    box.WriteFile("data/film", "12345");  // the first job's data: never touched
    const char* links[] = {"l1.torrent", "l2.torrent", "l3.torrent"};
    for (const char* local : links)
        ASSERT_TRUE(core.AddTorrentFile(LinkJob(std::string("http://x.example/") + local, local)));
    EXPECT_EQ(0, host.jobExists);  // nothing to compare before the fetch
    core.tUpdateTimer();
    ASSERT_EQ(4, core.JobList.count);

    // The fetches: the first link gives the file job's torrent; the other two both give a new
    // torrent in the same tick, and the earlier one in the list stays.
    auto fetched = [&](int32_t index, const std::string& text) {
        QItemTagEx* e = core.JobAt(index);
        box.WriteFile("store/" + std::string(links[index - 1]), text);
        box.WriteFile("store/" + std::string(links[index - 1]) + ".bits", "resume");
        e->ExInfoHash = TorrentInfoHashText(e->LocalTorrent);  // as the job's status gives it
        return e;
    };
    fetched(1, TorrentText("film", "elsewhere"));
    QItemTagEx* second = fetched(2, TorrentText("new"));
    fetched(3, TorrentText("new"));
    core.tUpdateTimer();
    ASSERT_EQ(2, core.JobList.count);
    EXPECT_EQ(second, core.JobAt(1));
    EXPECT_FALSE(second->InfoHashPending);
    EXPECT_EQ(2, host.jobExists);
    EXPECT_EQ(2, host.removedRows);
    // The dropped jobs' stored torrents and resume files go; the first link's hash no longer
    // waits, the data and the remaining jobs' files stay.
    for (const char* gone : {"store/l1.torrent", "store/l1.torrent.bits", "store/l3.torrent"})
        EXPECT_FALSE(sys::PathExists(box.Path(gone).c_str())) << gone;
    for (const char* kept : {"store/l2.torrent", "store/a.torrent.copy", "data/film", "a.torrent"})
        EXPECT_TRUE(sys::PathExists(box.Path(kept).c_str())) << kept;
    core.tUpdateTimer();
    EXPECT_EQ(2, core.JobList.count);
    EXPECT_EQ(2, host.jobExists);
}

TEST_F(OneJobATorrent, JobListEntriesLearnTheirHashOnceAndAMergeLeavesOutTwins) {
    // A list written before its jobs ever ran: no hash in the file.
    QClientCore writer;
    writer.JobList.Add(FileJob("a.torrent", TorrentText("film")));
    ASSERT_TRUE(writer.JobAt(0)->ExInfoHash.IsEmpty());
    QMemoryStream first;
    ASSERT_TRUE(JobListToText(writer, first));
    ASSERT_TRUE(LoadJobListText(core, first.c_str(), int32_t(first.length), true));
    ASSERT_EQ(1, core.JobList.count);
    EXPECT_EQ(TorrentInfoHashText(core.JobAt(0)->LocalTorrent).Str(),
              core.JobAt(0)->ExInfoHash.Str());

    // Merged: the same torrent under another source stays out, a new one comes in.
    writer.ClearJobs(true);
    writer.JobList.Add(FileJob("b.torrent", TorrentText("film", "other")));
    writer.JobList.Add(FileJob("c.torrent", TorrentText("new")));
    QMemoryStream second;
    ASSERT_TRUE(JobListToText(writer, second));
    ASSERT_TRUE(LoadJobListText(core, second.c_str(), int32_t(second.length), false));
    ASSERT_EQ(2, core.JobList.count);
    EXPECT_EQ(box.Path("c.torrent"), core.JobAt(1)->Torrent.Str());
}

TEST_F(OneJobATorrent, ARefusedEntryTakesOnlyTheCopyTheImportMade) {
    ASSERT_TRUE(core.AddTorrentFile(FileJob("a.torrent", TorrentText("film"))));
    box.WriteFile("mine.torrent", "x");
    struct Case {
        const char* what;
        std::string source, copy;
        bool deleted;
    };
    const Case cases[] = {
        {"the import's copy in the store", "mine.torrent", "store/1.torrent", true},
        {"a file in the store used in place: the user's", "store/2.torrent", "store/2.torrent",
         false},
        {"a copy that failed: the user's file", "mine.torrent", "mine.torrent", false},
        {"the stored copy of a job", "mine.torrent", "store/a.torrent.copy", false},
        {"a copy outside the store", "mine.torrent", "elsewhere/3.torrent", false},
    };
    for (const Case& c : cases) {
        box.WriteFile(c.copy, "x");
        std::unique_ptr<QItemTagEx> e(
            NewEntry(box.Path(c.source).c_str(), box.Path(c.copy).c_str()));
        EXPECT_EQ(c.deleted, core.DeleteRefusedCopy(*e)) << c.what;
        EXPECT_EQ(!c.deleted, sys::PathExists(box.Path(c.copy).c_str())) << c.what;
        EXPECT_TRUE(sys::PathExists(box.Path("mine.torrent").c_str())) << c.what;
    }
}

TEST_F(OneJobATorrent, ADroppedTwinTakesOnlyTheCopyTheImportMade) {
    ASSERT_TRUE(core.AddTorrentFile(FileJob("a.torrent", TorrentText("film"))));
    box.WriteFile("store/a.torrent.copy.bits", "resume");
    struct Case {
        const char* what;
        std::string source, local;
        bool torrentGoes, resumeGoes;
    };
    const Case cases[] = {
        {"a link's torrent fetched into the store", "http://x.example/l.torrent", "store/l.torrent",
         true, true},
        {"a file in the store used in place: the user's", "store/mine.torrent",
         "store/mine.torrent", false, true},
        {"a copy that failed: the user's file where it lay", "mine.torrent", "mine.torrent", false,
         true},
        {"the stored torrent of the job that stays: its files", "b.torrent", "store/a.torrent.copy",
         false, false},
    };
    for (const Case& c : cases) {
        // The job's torrent could not be read as it was added: it learns the hash as it runs.
        const bool link = c.source.starts_with("http://");
        QItemTagEx* e =
            NewEntry((link ? c.source : box.Path(c.source)).c_str(), box.Path(c.local).c_str());
        e->IsLink = link;
        e->InfoHashPending = true;
        core.JobList.Add(e);
        if (!Exists(c.local)) box.WriteFile(c.local, TorrentText("film", "elsewhere"));
        box.WriteFile(c.local + ".bits", "resume");
        e->ExInfoHash = TorrentInfoHashText(e->LocalTorrent);  // as the job's status gives it
        const int32_t shown = host.jobExists;
        core.tUpdateTimer();
        EXPECT_EQ(1, core.JobList.count) << c.what;
        EXPECT_EQ(shown + 1, host.jobExists) << c.what;
        EXPECT_EQ(!c.torrentGoes, Exists(c.local)) << c.what;
        EXPECT_EQ(!c.resumeGoes, Exists(c.local + ".bits")) << c.what;
    }
    EXPECT_TRUE(Exists("a.torrent"));
}

TEST_F(OneJobATorrent, ATorrentPastWhatAFetchReadsIsKnownAtAdding) {
    ASSERT_TRUE(core.AddTorrentFile(FileJob("a.torrent", TorrentText("film"))));
    // Past the 32 MiB a fetched torrent may have, far below what the job loads.
    const int64_t padding = 33LL << 20;
    WritePaddedTorrent(box, "store/same.torrent", "film", padding);
    WritePaddedTorrent(box, "mine.torrent", "other film", padding);
    struct Case {
        const char* what;
        std::string file;
        bool added;
    };
    const Case cases[] = {
        {"the job's torrent, a user's file used in place from the store", "store/same.torrent",
         false},
        {"another torrent, a user's file used in place", "mine.torrent", true},
    };
    for (const Case& c : cases) {
        const std::string path = box.Path(c.file);
        // The job dialog's check lets it pass.
        EXPECT_TRUE(CheckTorrentFile(path.c_str()).Parses) << c.what;
        QItemTagEx* e = NewEntry(path.c_str(), path.c_str());
        const bool added = core.AddTorrentFile(e);
        EXPECT_EQ(c.added, added) << c.what;
        EXPECT_FALSE(e->InfoHashPending) << c.what;
        EXPECT_FALSE(e->ExInfoHash.IsEmpty()) << c.what;
        if (added) continue;
        EXPECT_FALSE(core.DeleteRefusedCopy(*e)) << c.what;
        delete e;
    }
    core.tUpdateTimer();
    EXPECT_EQ(2, core.JobList.count);
    EXPECT_EQ(1, host.jobExists);
    for (const Case& c : cases) EXPECT_TRUE(Exists(c.file)) << c.what;
}

TEST(PathList, LoadAddAndStore) {
    qtest::Sandbox box;
    QClientCore core;
    const char stored[] = "d8:PathListd2:/a3:/b/ld1:xee2:/ce8:Optiondee";
    core.ConfigRoot = BencodeParse(stored, sizeof stored - 1);
    ASSERT_TRUE(core.LoadPathList());
    QMemoryStream out;
    QDictionaryElement* element = core.PathListToElement();
    ASSERT_TRUE(BencodeEncode(element, out));
    delete element;
    EXPECT_EQ("d3:/a/3:/b/3:/c/e", std::string(out.c_str()));

    const QString known("/b/");
    core.AddDownloadFolder(QString(box.Path("new/")));
    core.AddDownloadFolder(known);  // already listed: only LastFolder
    EXPECT_EQ("/b/", core.LastFolder.Str());
    EXPECT_EQ(4, core.PathList.Count());
    EXPECT_TRUE(sys::IsDirectory(box.Path("new").c_str()));

    box.WriteFile("file", "x");
    core.AddDownloadFolder(QString(box.Path("file/sub/")));  // cannot be made: not recorded
    EXPECT_EQ(4, core.PathList.Count());
    EXPECT_EQ("/b/", core.LastFolder.Str());

    delete core.ConfigRoot;
    core.ConfigRoot = nullptr;
    EXPECT_FALSE(core.LoadPathList());
}

TEST(PathList, SetDefaultFolderAppendsTheSeparatorAndMakesTheFolder) {
    qtest::Sandbox box;
    QClientCore core;
    core.SetDefaultFolder(QString(box.Path("Down")));
    EXPECT_EQ(box.Path("Down/"), core.DefaultFolder.Str());
    EXPECT_TRUE(sys::IsDirectory(box.Path("Down").c_str()));
    core.SetDefaultFolder(QString());
    EXPECT_EQ(box.Path("Down/"), core.DefaultFolder.Str());
}

TEST(ApplyOptions, EngineSettingsAndTorrentFolder) {
    qtest::Sandbox box;
    QClientCore core;
    core.InitFolders(QString(box.Path("prog")));
    core.AppOption.GetAddress = false;
    core.AppOption.Address = "10.0.0.5";
    core.AppOption.DefaultPort = 7001;
    core.AppOption.CheckNewVersion = false;
    core.ApplyOptions();
    EXPECT_EQ(::inet_addr("10.0.0.5"), Engine().BindAddress.load());
    EXPECT_EQ(7001, Engine().DefaultPort.load());
    EXPECT_FALSE(CheckNewVersionEnabled.load());
    EXPECT_EQ(box.Path("prog/Torrent/"), core.TorrentFolder.Str());
    EXPECT_EQ(core.TorrentFolder.Str(), TorrentFolder().Str());
    EXPECT_TRUE(sys::IsDirectory(box.Path("prog/Torrent").c_str()));

    core.AppOption.GetAddress = true;
    core.AppOption.TorrentPath = QString(box.Path("store"));
    core.AppOption.CheckNewVersion = true;
    core.ApplyOptions();
    EXPECT_EQ(0u, Engine().BindAddress.load());
    EXPECT_EQ(box.Path("store/"), core.TorrentFolder.Str());
    EXPECT_TRUE(CheckNewVersionEnabled.load());
    ApplyEngineOptions(QAppOption());
}

}  // namespace
