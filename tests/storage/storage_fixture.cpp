/*
 * Helpers for the storage tests. They write a repeatable data set into a sandbox, build torrents
 * over it with mktorrent or a Python script, run shell commands, read and damage files, and turn
 * the piece state of a QPieces into one character per piece so tests can compare whole strings.
 * The data set must be written before MakeTorrent reads it. Job::Load reparses a torrent into the
 * same job each time it is called.
 */
#include "tests/storage/storage_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace storagetest {

// One generator, seeded once, fills every file in list order, so the same seed and list always
// give identical bytes; zero-length files are still created, along with their parent folders.
void WriteDataSet(const qtest::Sandbox& box, const std::string& folder,
                  const std::vector<DataFile>& files, uint32_t seed) {
    std::mt19937 random(seed);
    for (const DataFile& f : files) {
        std::string path = box.Path(folder + "/" + f.path);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string bytes(size_t(f.length), '\0');
        for (char& c : bytes) c = char(random() & 0xFF);
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    // Gives the command's exit code, or -1 when the shell did not exit normally, for example when
    // it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& tool, const std::string& package) {
    if (Shell("command -v " + tool + " >/dev/null 2>&1") == 0) return true;
    // A non-fatal failure: the calling test keeps running, but it is marked failed and names the
    // package to install.
    ADD_FAILURE() << tool << " is missing: install the Debian package " << package;
    return false;
}

bool MakeTorrent(const qtest::Sandbox& box, const std::string& folder, int exponent,
                 const std::string& out) {
    // The piece length is 2 to the power of exponent, so 15 gives 32768-byte pieces; mktorrent's
    // output is discarded and only its exit code counts.
    if (!HaveTool("mktorrent", "mktorrent")) return false;
    return Shell("mktorrent -l " + std::to_string(exponent) +
                 " -a http://127.0.0.1:6969/announce -o '" + out + "' '" + box.Path(folder) +
                 "' >/dev/null 2>&1") == 0;
}

bool MakeScriptTorrent(const std::string& out, int64_t pieceLength, const std::string& name,
                       const std::string& root, const std::vector<std::string>& files,
                       const std::string& flags) {
    if (!HaveTool("/usr/bin/python3", "python3")) return false;
    std::string command = "/usr/bin/python3 '" + qtest::SourceDir() +
                          "/tests/storage/tools/make_torrent.py' '" + out + "' " +
                          std::to_string(pieceLength) + " '" + name + "' '" + root + "'";
    for (const std::string& f : files) command += " '" + f + "'";
    // flags is appended unquoted so that it can carry several options.
    return Shell(command + " " + flags) == 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void FlipByte(const std::string& path, int64_t offset) {
    // XOR with 0x5A changes any byte, and a second call at the same offset restores it (0x00 →
    // 0x5A → 0x00); the tests rely on this to undo damage.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(offset);
    char c = 0;
    f.get(c);
    f.seekp(offset);
    f.put(char(c ^ 0x5A));
}

std::string HavePicture(const QPieces& p) {
    std::string s;
    for (int32_t i = 0; i < p.pieceCount; ++i) s += p.HasPiece(i) ? '1' : '0';
    return s;
}

std::string CachePicture(const QPieces& p) {
    std::string s;
    for (int32_t i = 0; i < p.pieceCount; ++i)
        s += p.pieces[i] && p.pieces[i]->cache.length >= p.pieces[i]->size ? 'c' : '.';
    return s;
}

std::string OverlapPicture(const QPieces& p, int64_t begin, int64_t end, char overlap, char other) {
    std::string s;
    for (int32_t i = 0; i < p.pieceCount; ++i) {
        int64_t a = int64_t(i) * p.pieceLength, b = a + p.pieces[i]->size;
        // A half-open overlap test: piece i covers [i*pieceLength, i*pieceLength+size). With
        // 32768-byte pieces and the range [50000, 82768), pieces 1 and 2 overlap and piece 3,
        // starting at 98304, does not.
        s += a < end && b > begin ? overlap : other;
    }
    return s;
}

QPieceFile* FileNamed(const QPieces& p, const std::string& relative) {
    for (int32_t i = 0; i < p.fileCount; ++i) {
        std::string full = p.files[i]->fullName.Str();
        // The name must end at a path separator, so "c.bin" cannot match "abc.bin"; the first
        // match in torrent order wins.
        if (full.size() >= relative.size() &&
            full.compare(full.size() - relative.size(), relative.size(), relative) == 0 &&
            (full.size() == relative.size() || full[full.size() - relative.size() - 1] == '/'))
            return p.files[i];
    }
    return nullptr;
}

int64_t FileStartOf(const QPieces& p, const std::string& relative) {
    int64_t start = 0;
    QPieceFile* target = FileNamed(p, relative);
    for (int32_t i = 0; i < p.fileCount; ++i) {
        if (p.files[i] == target) return start;
        // Adds up the lengths of the files before it, giving the file's offset in the data laid
        // end to end, e.g. sub/d.bin starts at 50000+32768+0+7 = 82775.
        start += p.files[i]->length;
    }
    return -1;
}

std::string RecordingJob::Summary() const {
    std::string s;
    int pieceNotices = 0;
    for (const QStorageNotice& n : notices) {
        if (n.noticeClass == ncPieceMarked) {
            ++pieceNotices;
            continue;
        }
        // Piece notices are only counted; every other notice becomes class/had/kind/index, giving
        // strings like "3/1/0/0 pieces:7".
        s += std::to_string(n.noticeClass) + "/" + std::to_string(n.had) + "/" +
             std::to_string(n.kind) + "/" + std::to_string(n.index) + " ";
    }
    return s + "pieces:" + std::to_string(pieceNotices);
}

bool Job::Load(const std::string& torrentPath, const std::string& folder) {
    pieces.Clear();  // the old tree points into the old text
    text = ReadAll(torrentPath);
    // The folder is set before parsing, and the file names built during parsing start with it.
    pieces.folder = QString(folder.c_str());
    return pieces.LoadMetainfo(text.data(), int32_t(text.size()), 0);
}

}  // namespace storagetest
