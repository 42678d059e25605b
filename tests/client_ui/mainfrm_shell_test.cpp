// The shell entries in temporary XDG folders, without a display.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/client_ui/clientuitest.h"

namespace {

using cltui::MainWindowTest;

// Every file below `dir`, as paths relative to it.
void FilesBelow(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
    // Walks `dir` recursively; a folder that cannot be opened adds nothing, so a missing box
    // folder gives an empty list rather than a failure.
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Skipping "." and ".." keeps the recursion from walking the folder itself or its parent
        // again.
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder is walked as a folder, and an entry
        // that cannot be stat'ed is left out.
        if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            FilesBelow(dir + "/" + name, prefix + name + "/", out);
        else
            out.push_back(prefix + name);
    }
    closedir(d);
}

// Reads the three files the shell entries write, by their paths relative to the test box.
struct ShellEntriesTest : MainWindowTest {
    // A program path with a blank, as an install under "/opt/My Apps" has.
    const std::string exe = "/opt/My Apps/quorlavin";
    std::string Autostart() { return box.ReadFile("xdg/autostart/CQuorlavin.desktop"); }
    std::string Desktop() { return box.ReadFile("xdgdata/applications/quorlavin.desktop"); }
    std::string Defaults() { return box.ReadFile("xdg/mimeapps.list"); }
    bool Exists(const std::string& relative) {
        return ::access(box.Path(relative).c_str(), F_OK) == 0;
    }
};

TEST_F(ShellEntriesTest, StartupWritesTheAutostartEntryAndOffRemovesIt) {
    SetAutoRun(true, exe);
    EXPECT_NE(Autostart().find("\nExec=\"/opt/My Apps/quorlavin\" /start\n"), std::string::npos)
        << Autostart();
    SetAutoRun(false, exe);
    EXPECT_FALSE(Exists("xdg/autostart/CQuorlavin.desktop"));
    SetAutoRun(false, exe);  // nothing to remove is no error
    EXPECT_FALSE(Exists("xdg/autostart/CQuorlavin.desktop"));
}

TEST_F(ShellEntriesTest, BindContextWritesTheDesktopEntryAndDefaultAndOffRemovesBoth) {
    RegisterTorrentFileType(true, exe);
    EXPECT_NE(Desktop().find("\nExec=\"/opt/My Apps/quorlavin\" %f\n"), std::string::npos)
        << Desktop();
    EXPECT_NE(Desktop().find("\nMimeType=application/x-bittorrent;\n"), std::string::npos);
    // The defaults file starts absent here, so after binding it holds only the group header and
    // the one association.
    EXPECT_EQ(Defaults(), "[Default Applications]\napplication/x-bittorrent=quorlavin.desktop\n");
    RegisterTorrentFileType(false, exe);
    EXPECT_FALSE(Exists("xdgdata/applications/quorlavin.desktop"));
    // Turning the option off removes only the association line and keeps the group header.
    EXPECT_EQ(Defaults(), "[Default Applications]\n");
}

TEST_F(ShellEntriesTest, AForeignDefaultStaysWhileTheOptionIsOff) {
    const std::string foreign = "[Default Applications]\napplication/x-bittorrent=other.desktop\n";
    // mkdir fails if xdg already exists, so this also asserts that the box starts without it.
    ASSERT_EQ(::mkdir(box.Path("xdg").c_str(), 0755), 0);
    box.WriteFile("xdg/mimeapps.list", foreign);
    RegisterTorrentFileType(false, exe);
    EXPECT_EQ(Defaults(), foreign);
    EXPECT_FALSE(Exists("xdgdata"));
}

TEST_F(ShellEntriesTest, TheBrowserMenuWritesNothingAnywhere) {
    // The whole road of applying the options, with only the browser menu on.
    TfrmMain* f = Make();
    f->Core.AppOption.Startup = false;
    f->Core.AppOption.BindContext = false;
    f->Core.AppOption.WebBrowser = true;
    std::vector<std::string> before, after;
    // Listing the whole box before and after makes any file written under it, at any depth, show
    // as a difference.
    FilesBelow(box.Dir(), "", before);
    f->ApplyOptions();
    RegisterBrowserMenu(false);
    FilesBelow(box.Dir(), "", after);
    EXPECT_EQ(after, before);
}

}  // namespace
