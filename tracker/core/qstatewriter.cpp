/*
 * Writes state-file batches by writing a temporary file and renaming it over the old one, and runs
 * those batches on a writer thread. WriteStateBatch takes a batch in groups of up to kGroup
 * distinct paths. For each group it writes every file to a ".tmp" beside its target and starts the
 * write-back, then flushes, closes and renames each one. At the end it flushes every folder that
 * got a rename, once each. The thread pops posted batches in order, stays busy while it writes,
 * and records the hashes of failed files for TakeFailures; Drain waits until the queue is empty
 * and nothing is busy.
 */
#include "tracker/core/qstatewriter.h"

#include <chrono>
#include <string_view>
#include <unordered_set>

#include "platform/sys/sysfile.h"
#include "tracker/core/consolelog.h"

namespace {

// Files open at once while a group is written: their write-back runs side by side, and a folder
// of a hundred thousand jobs never holds a hundred thousand descriptors.
constexpr size_t kGroup = 64;

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // The folder keeps its trailing slash, e.g. "a/b/c.psr" gives "a/b/"; a name with no slash
    // gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void Report(const QStateFile& f) {
    if (f.dropped || !ConsoleOutput()) return;
    LogLine(("[Save]: " + f.path + (f.written ? " OK!" : " Failed!")).c_str());
}

}  // namespace

bool WriteStateBatch(QStateBatch& batch) {
    bool ok = true;
    std::vector<std::string> folders;
    for (size_t begin = 0; begin < batch.size();) {
        // A path that comes twice starts a new group, so that the later bytes land last.
        std::unordered_set<std::string_view> paths;
        size_t end = begin;
        // A group ends at kGroup files or just before the first path already in it; the views
        // point into the batch, which outlives the set.
        while (end < batch.size() && end - begin < kGroup && paths.insert(batch[end].path).second)
            ++end;

        std::vector<sys::FileHandle> open(end - begin, sys::kNoFile);
        for (size_t i = begin; i < end; ++i) {
            QStateFile& f = batch[i];
            std::string tmp = f.path + ".tmp";
            sys::FileHandle h = sys::OpenFile(tmp.c_str(), sys::OpenMode::CreateAlways);
            // A file that cannot be opened keeps its slot at kNoFile and its written flag
            // unchanged, so the loop below counts it as a failure.
            if (h < 0) continue;
            const auto length = static_cast<int64_t>(f.bytes.size());
            if (sys::WriteAt(h, f.bytes.data(), length, 0) != length) {
                sys::CloseFile(h);
                sys::DeleteFile(tmp.c_str());
                continue;
            }
            // Starts the write-back now; the flush below then mostly waits for work under way.
            sys::StartWriteBack(h);
            open[i - begin] = h;
        }
        for (size_t i = begin; i < end; ++i) {
            QStateFile& f = batch[i];
            sys::FileHandle h = open[i - begin];
            if (h >= 0) {
                std::string tmp = f.path + ".tmp";
                f.written = sys::Flush(h);
                sys::CloseFile(h);
                if (f.written) f.written = sys::RenameFile(tmp.c_str(), f.path.c_str());
                if (!f.written) sys::DeleteFile(tmp.c_str());
            }
            if (f.written) {
                std::string folder = FolderOf(f.path);
                // Only back-to-back repeats are skipped here; the set below drops the rest.
                if (folders.empty() || folders.back() != folder)
                    folders.push_back(std::move(folder));
            } else {
                ok = false;
            }
            Report(f);
        }
        begin = end;
    }
    // One flush a folder for the whole batch makes its renames last.
    std::unordered_set<std::string> flushed;
    for (const std::string& folder : folders)
        if (flushed.insert(folder).second) sys::FlushFolder(folder.c_str());
    return ok;
}

QStateWriter::~QStateWriter() {
    Shutdown();
}

bool QStateWriter::Begin() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = false;
    }
    up_ = Start(nullptr);
    return up_;
}

void QStateWriter::Shutdown() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    cv_.notify_all();
    StopAndWait();
    up_ = false;
}

void QStateWriter::Post(QStateBatch&& batch) {
    if (batch.empty()) return;
    {
        std::lock_guard<std::mutex> g(m_);
        queue_.push_back(std::move(batch));
    }
    cv_.notify_all();
}

bool QStateWriter::Drain() {
    std::unique_lock<std::mutex> l(m_);
    // Also returns once the thread is down, so a Drain after the thread has ended does not block;
    // reading allWritten_ resets it for the next Drain.
    cv_.wait(l, [this] { return (queue_.empty() && !busy_) || !up_; });
    bool all = allWritten_;
    allWritten_ = true;
    return all;
}

std::vector<std::array<uint8_t, 20>> QStateWriter::TakeFailures() {
    std::lock_guard<std::mutex> g(m_);
    // Cleared under the same lock that records failures, so a failure recorded after this call
    // sets it again.
    hasFailures_ = false;
    return std::move(failures_);
}

void QStateWriter::Execute() {
    for (;;) {
        QStateBatch batch;
        {
            std::unique_lock<std::mutex> l(m_);
            // In slices, so that a stop asked through the thread object alone is seen too.
            cv_.wait_for(l, std::chrono::milliseconds(50),
                         [this] { return !queue_.empty() || quit_; });
            // Only an empty queue lets quit_ end the loop, so Shutdown writes every queued batch
            // first.
            if (queue_.empty()) {
                if (quit_) break;
                QLockGuard g(lock);
                if (stop) break;
                continue;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
            // Keeps Drain waiting while a batch that has already left the queue is still being
            // written.
            busy_ = true;
        }
        if (BeforeBatch) BeforeBatch();
        bool ok = WriteStateBatch(batch);
        {
            std::lock_guard<std::mutex> g(m_);
            busy_ = false;
            if (!ok) {
                allWritten_ = false;
                for (const QStateFile& f : batch)
                    if (!f.written && !f.dropped) failures_.push_back(f.infoHash);
                hasFailures_ = !failures_.empty();
            }
        }
        cv_.notify_all();
    }
    {
        std::lock_guard<std::mutex> g(m_);
        // Set under m_ before the notify, so a Drain waiting on this thread sees it and returns.
        up_ = false;
    }
    cv_.notify_all();
}
