// config.torrent: defaults, ranges, bare keys, the writer's order and bytes, and the user's
// download folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/core/qconfigfile.h"
#include "tests/support/sandbox.h"

namespace {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
  public:
    // The old value is saved before the change, and a null value unsets the variable instead of
    // setting it. This is how the fixture clears XDG_CONFIG_HOME.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) had_ = true, old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // This restores the saved value, or unsets the variable if it had none. name_ keeps the
    // caller's pointer, so the name must outlive this object, as the string literals used here do.
    ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class ConfigFile : public ::testing::Test {
  protected:
    // HOME points into the sandbox and XDG_CONFIG_HOME is unset, so the fallback download folder
    // is the sandbox's home/Downloads/ and no real user settings are read. box is declared first,
    // so it is built before home and xdg and can be used in their initializers.
    ConfigFile() : home("HOME", box.Path("home").c_str()), xdg("XDG_CONFIG_HOME", nullptr) {
        core.InitFolders(QString(box.Path("prog")));
    }
    // The core's settings, with an optional category list, are encoded into memory and returned as
    // raw bytes, so tests can match the bencoded text itself.
    std::string Encoded(const QClientCore& c, QElement* folders = nullptr) {
        QMemoryStream out;
        EXPECT_TRUE(EncodeConfig(c, folders, out));
        return std::string(reinterpret_cast<const char*>(out.data), out.length);
    }
    // A core loaded from the given bytes as config.torrent.
    void LoadBytes(QClientCore& c, const std::string& bytes) {
        box.WriteFile("prog/config.torrent", bytes);
        LoadConfigFile(c);
    }

    qtest::Sandbox box;
    ScopedEnv home, xdg;
    QClientCore core;
};

TEST_F(ConfigFile, WithoutAFileTheDefaultsStand) {
    LoadConfigFile(core);
    EXPECT_EQ(nullptr, core.ConfigRoot);
    EXPECT_EQ(16881, core.AppOption.DefaultPort);
    EXPECT_EQ(6, core.AppOption.ErrorDelay);
    EXPECT_EQ(18, core.AppOption.FOption.Control.MaxUpload);
    // With XDG_CONFIG_HOME unset, the download folder comes from HOME, and SaveTo takes it because
    // no file gives a folder.
    EXPECT_EQ(box.Path("home/Downloads/"), core.DefaultFolder.Str());
    EXPECT_EQ(core.DefaultFolder.Str(), core.AppOption.FOption.SaveTo.Str());
    EXPECT_TRUE(core.ViewStatusBar);
    EXPECT_TRUE(core.ViewToolBar);

    QClientCore garbage;  // a file that is not the settings dictionary reads as none
    garbage.InitFolders(QString(box.Path("prog")));
    LoadBytes(garbage, "l6:Optione");
    EXPECT_EQ(nullptr, garbage.ConfigRoot);
    EXPECT_EQ(garbage.DefaultFolder.Str(), garbage.AppOption.FOption.SaveTo.Str());
}

TEST_F(ConfigFile, OptionsAreBroughtIntoTheirRanges) {
    QClientCore stored;
    stored.AppOption.MaxRunning = 0;
    stored.AppOption.DefaultPort = 65535;
    stored.AppOption.ErrorDelay = 0;
    stored.AppOption.FOption.Control.MaxUpload = 200;
    stored.AppOption.FOption.Comment = "x";
    stored.AppOption.FOption.SaveTo = "/data";
    // Out-of-range stored values are replaced on load: MaxRunning 0 gives 3, port 65535 gives
    // 6881, ErrorDelay 0 gives 10, MaxUpload 200 gives 0, and the comment is dropped.
    LoadBytes(core, Encoded(stored));
    EXPECT_EQ(3, core.AppOption.MaxRunning);
    EXPECT_EQ(6881, core.AppOption.DefaultPort);
    EXPECT_EQ(10, core.AppOption.ErrorDelay);
    EXPECT_EQ(0, core.AppOption.FOption.Control.MaxUpload);
    EXPECT_TRUE(core.AppOption.FOption.Comment.IsEmpty());
    EXPECT_EQ("/data/", core.AppOption.FOption.SaveTo.Str());  // a stored folder is kept

    // The upper side is checked as well: 100 also falls back to 3. A fresh core is used, so
    // nothing carries over from the first load.
    stored.AppOption.MaxRunning = 100;
    QClientCore again;
    again.InitFolders(QString(box.Path("prog")));
    LoadBytes(again, Encoded(stored));
    EXPECT_EQ(3, again.AppOption.MaxRunning);
}

TEST_F(ConfigFile, WriterBytesAndKeyOrder) {
    core.ViewToolBar = false;
    const std::string bytes = Encoded(core, NewListElement());
    // Each length prefix counts bytes, for example 13 for "ViewStatusBar". With ViewToolBar false
    // the key is written with no value, and Folder is the empty list that NewListElement gives.
    EXPECT_EQ(0u, bytes.find("d9:Quorlavin" + std::to_string(std::strlen(kProductAddress)) + ":" +
                             kProductAddress + "7:Versioni1e13:ViewStatusBari1e" +
                             "11:ViewToolBar6:Folderle12:Torrent Pathd"))
        << bytes;
    EXPECT_NE(std::string::npos, bytes.find("8:Languagede"));
    // Each key must start after the previous one, which checks the writer's order from Torrent
    // Path through PathList.
    size_t last = 0;
    for (const char* key :
         {"12:Torrent Path", "13:DefaultFolder", "8:Language", "6:Option", "8:PathList"}) {
        size_t at = bytes.find(key);
        ASSERT_NE(std::string::npos, at) << key;
        EXPECT_LT(last, at) << key;
        last = at;
    }
    // The file ends with an empty PathList dictionary and then the outer "e"; 13 is the length of
    // "8:PathListdee".
    EXPECT_EQ("8:PathListdee", bytes.substr(bytes.size() - 13));

    core.ViewToolBar = true;  // without a category list "Folder" is left out
    EXPECT_NE(std::string::npos,
              Encoded(core).find("7:Versioni1e13:ViewStatusBari1e11:ViewToolBari1e12:Torrent"));
}

TEST_F(ConfigFile, SavedFileLoadsBack) {
    // The language file must exist under prog/language for the stored name to be accepted on load.
    box.WriteFile("prog/language/Deutsch.lng", "[x]\n");
    core.ViewStatusBar = false;  // written as the bare key
    core.DefaultFolder = QString(box.Path("dl/"));
    core.LanguageFile = "Deutsch.lng";
    core.AppOption.FOption.SaveTo = "/data/";
    core.AppOption.MaxRunning = 5;
    core.PathList.Add("/data/", -1, 0);
    ASSERT_TRUE(SaveConfigFile(core, nullptr));
    // A false flag is stored as the bare key, followed at once by the next key.
    EXPECT_NE(std::string::npos,
              box.ReadFile("prog/config.torrent").find("13:ViewStatusBar11:ViewToolBari1e"));

    QClientCore loaded;
    loaded.InitFolders(QString(box.Path("prog")));
    LoadConfigFile(loaded);
    EXPECT_FALSE(loaded.ViewStatusBar);
    EXPECT_TRUE(loaded.ViewToolBar);
    EXPECT_EQ(box.Path("dl/"), loaded.DefaultFolder.Str());
    EXPECT_EQ("Deutsch.lng", loaded.LanguageFile.Str());
    EXPECT_EQ(5, loaded.AppOption.MaxRunning);
    EXPECT_EQ("/data/", loaded.AppOption.FOption.SaveTo.Str());
    ASSERT_EQ(1, loaded.PathList.Count());
    EXPECT_EQ("/data/", loaded.PathList.Get(0)->Str());
}

TEST_F(ConfigFile, StoredFolderAndLanguageAreChecked) {
    box.WriteFile("file", "x");
    box.WriteFile("prog/language/Deutsch.lng", "[x]\n");
    box.WriteFile("secret.lng", "x");
    struct Case {
        std::string folder, language;
        std::string defaultFolder, languageFile;
    };
    // A stored folder that cannot be made falls back to HOME's Downloads.
    const std::string fallback = box.Path("home/Downloads/");
    const Case cases[] = {
        {box.Path("down"), "Deutsch.lng", box.Path("down/"), "Deutsch.lng"},  // "/" appended
        {box.Path("file/sub"), "Gone.lng", fallback, ""},  // cannot be made; no such file
        {box.Path("down/"), "../../secret.lng", box.Path("down/"), ""},  // a name, not a path
    };
    for (const Case& c : cases) {
        // Only DefaultFolder and Language are given. Each wraps its string in a nested dictionary
        // as a key with no value.
        std::string bytes = "d13:DefaultFolderd" + std::to_string(c.folder.size()) + ":" +
                            c.folder + "e8:Languaged" + std::to_string(c.language.size()) + ":" +
                            c.language + "ee";
        QClientCore loaded;
        loaded.InitFolders(QString(box.Path("prog")));
        LoadBytes(loaded, bytes);
        EXPECT_EQ(c.defaultFolder, loaded.DefaultFolder.Str()) << c.folder;
        EXPECT_EQ(c.languageFile, loaded.LanguageFile.Str()) << c.language;
        // With no Option entry, SaveTo takes whatever DefaultFolder became, the fallback included.
        EXPECT_EQ(c.defaultFolder, loaded.AppOption.FOption.SaveTo.Str());  // no "Option"
    }
}

TEST_F(ConfigFile, UserDownloadFolder) {
    struct Case {
        const char* dirs;  // user-dirs.dirs, or null for none
        std::string folder;
    };
    const Case cases[] = {
        {nullptr, box.Path("home/Downloads/")},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n",
         box.Path("home/Dl/")},
        {"XDG_DOWNLOAD_DIR=\"/srv/in/\"\n", "/srv/in/"},
        {"# XDG_DOWNLOAD_DIR=\"/x\"\n", box.Path("home/Downloads/")},  // a comment
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", box.Path("home/Downloads/")},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/d\"\n", box.Path("home/Downloads/")},  // not $HOME
    };
    // user-dirs.dirs is read from XDG_CONFIG_HOME, here the sandbox's conf folder. This object's
    // destructor runs first and puts back the fixture's unset state.
    ScopedEnv config("XDG_CONFIG_HOME", box.Path("conf").c_str());
    for (const Case& c : cases) {
        // An empty file stands for "none". The cases show that $HOME is replaced only when
        // followed by "/", that relative paths and commented lines give the fallback, and that a
        // trailing "/" is added.
        box.WriteFile("conf/user-dirs.dirs", c.dirs ? c.dirs : "");
        EXPECT_EQ(c.folder, UserDownloadFolder().Str()) << (c.dirs ? c.dirs : "none");
    }
}

}  // namespace
