/*
 * Reads and writes the client's settings file and finds the user's download folder. LoadConfigFile
 * parses the file and passes the tree to LoadConfigTree. LoadConfigTree installs the tree as
 * ConfigRoot and copies each key it finds into the core, keeping the current value wherever a key
 * is absent or refused. Saving runs the other way: ConfigToElement builds a new dictionary from
 * the core, EncodeConfig bencodes it and frees it, and SaveConfigFile hands the bytes to
 * ReplaceFileContents. UserDownloadFolder reads user-dirs.dirs through ReadSmallFile and
 * XdgDownloadDir, and falls back to $HOME/Downloads.
 */
#include "client/core/qconfigfile.h"

#include <cstdlib>
#include <cstring>

#include "engine/qdictio.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"

using namespace dictio;

namespace {

// user-dirs.dirs is a short file; a larger one is not read.
constexpr int64_t kUserDirsLimit = 65536;

// Reads from offset 0 into a buffer of kUserDirsLimit bytes and keeps as many as the read returns;
// a missing file or a failed read gives empty text.
std::string ReadSmallFile(const std::string& path) {
    sys::FileHandle f = sys::OpenFile(path.c_str(), sys::OpenMode::ReadExisting);
    if (f < 0) return std::string();
    std::string text(kUserDirsLimit, '\0');
    int64_t n = sys::ReadAt(f, text.data(), kUserDirsLimit, 0);
    sys::CloseFile(f);
    // A negative count from a failed read is taken as 0, so the buffer's zero padding never
    // reaches the caller.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// The value of XDG_DOWNLOAD_DIR="..." with $HOME expanded; empty when the file names none.
std::string XdgDownloadDir(const std::string& configHome, const std::string& home) {
    const std::string text = ReadSmallFile(configHome + "/user-dirs.dirs");
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    size_t at = 0;
    // Only a match at the start of the file or of a line counts. A match inside a line, such as
    // one after a '#', is passed over and the search goes on after it. When no match qualifies,
    // find ends the loop with npos.
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') break;
        at += key.size();
    }
    if (at == std::string::npos) return std::string();
    size_t begin = at + key.size();
    size_t end = text.find('"', begin);
    if (end == std::string::npos) return std::string();
    std::string value = text.substr(begin, end - begin);
    // $HOME is replaced only as a whole word: with home "/home/u", "$HOME/Dl" becomes
    // "/home/u/Dl", while "$HOMEX" stays as it is and then fails the absolute-path test below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty()) return std::string();
        value = home + value.substr(5);
    }
    return !value.empty() && value[0] == '/' ? value : std::string();
}

}  // namespace

QString UserDownloadFolder() {
    const char* homeEnv = std::getenv("HOME");
    std::string home = homeEnv ? homeEnv : "";
    const char* configEnv = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute; otherwise $HOME/.config is used, and with
    // no HOME the file is not read at all.
    std::string configHome = configEnv && *configEnv == '/' ? std::string(configEnv)
                             : home.empty()                 ? std::string()
                                                            : home + "/.config";
    std::string folder = configHome.empty() ? std::string() : XdgDownloadDir(configHome, home);
    if (folder.empty()) {
        if (home.empty()) return QString();
        folder = home + "/Downloads";
    }
    if (folder.back() != '/') folder += '/';
    return QString(folder);
}

void LoadConfigFile(QClientCore& core) {
    LoadConfigTree(core, LoadBencodeFile(core.ConfigFilePath().c_str()));
}

void LoadConfigTree(QClientCore& core, QElement* root) {
    if (root && !IsDictionary(root)) {
        delete root;  // not the settings dictionary: every key counts as absent
        root = nullptr;
    }
    // Passing the tree that is already installed keeps it rather than deleting it.
    if (core.ConfigRoot != root) delete core.ConfigRoot;
    core.ConfigRoot = root;

    if (Key(root, "DefaultFolder")) {
        QString folder = GetText(root, "DefaultFolder");
        EnsureTrailingSeparator(folder);
        if (!folder.IsEmpty() && ForceFolder(folder.text, true)) core.DefaultFolder = folder;
    }
    if (Key(root, "Language")) {
        core.LanguageFile = GetText(root, "Language");
        // A file name inside the language folder; a stored path or a file that is gone is
        // forgotten.
        const QString& name = core.LanguageFile;
        if (name.IsEmpty() || std::strchr(name.text, '/') ||
            !sys::PathExists(QString::Concat(core.LanguageFolderPath(), name).text))
            core.LanguageFile.Clear();
    }
    // The record brings its values into their ranges as it reads them.
    if (!core.AppOption.LoadFromElement(After(root, "Option")))
        core.AppOption.FOption.SaveTo = core.DefaultFolder;
    core.ViewStatusBar = GetBool(root, "ViewStatusBar", true);
    core.ViewToolBar = GetBool(root, "ViewToolBar", true);
    core.LoadPathList();
}

QDictionaryElement* ConfigToElement(const QClientCore& core, QElement* folderList) {
    QDictionaryElement* d = NewDictionaryElement();
    d->Add("Quorlavin", -1, 0);
    d->Add(kProductAddress, -1, 0);
    PutInt(d, "Version", 1);
    PutBool(d, "ViewStatusBar", core.ViewStatusBar);
    PutBool(d, "ViewToolBar", core.ViewToolBar);
    if (folderList) {
        d->Add("Folder", -1, 0);
        d->Append(folderList);
    }
    PutText(d, "Torrent Path", core.TorrentFolder);
    PutText(d, "DefaultFolder", core.DefaultFolder);
    PutText(d, "Language", core.LanguageFile);
    d->Add("Option", -1, 0);
    d->Append(core.AppOption.SaveToElement(nullptr));
    d->Add("PathList", -1, 0);
    d->Append(core.PathListToElement());
    return d;
}

bool EncodeConfig(const QClientCore& core, QElement* folderList, QMemoryStream& out) {
    QDictionaryElement* tree = ConfigToElement(core, folderList);
    bool ok = BencodeEncode(tree, out);
    delete tree;
    return ok && out.length > 0;
}

bool SaveConfigFile(const QClientCore& core, QElement* folderList) {
    QMemoryStream bytes;
    if (!EncodeConfig(core, folderList, bytes)) return false;
    // Written beside and renamed into place: a failed write leaves the old file.
    return sys::ReplaceFileContents(core.ConfigFilePath().text, bytes.data, bytes.length);
}
