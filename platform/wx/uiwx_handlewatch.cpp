// Descriptors the wx event loop watches for the models (a signal pipe, for one): each watch is
// a source of the loop whose handler runs on the user-interface thread.
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <map>
#include <memory>

#include "platform/wx/uiwxpeer.h"

namespace {

class WxHandleWatch : public wxEventLoopSourceHandler {
  public:
    explicit WxHandleWatch(std::function<void()> onReadable) : onReadable_(std::move(onReadable)) {}
    ~WxHandleWatch() override { delete source_; }
    bool Attach(int fd) {
        source_ = wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT);
        return source_ != nullptr;
    }
    void OnReadWaiting() override {
        if (onReadable_) onReadable_();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

  private:
    std::function<void()> onReadable_;
    wxEventLoopSource* source_ = nullptr;
};

std::map<int, std::unique_ptr<WxHandleWatch>> gWatches;

}  // namespace

bool WxWatchHandle(int fd, std::function<void()> onReadable) {
    if (fd < 0) return false;
    auto watch = std::make_unique<WxHandleWatch>(std::move(onReadable));
    if (!watch->Attach(fd)) return false;
    gWatches[fd] = std::move(watch);
    return true;
}

void WxUnwatchHandle(int fd) {
    gWatches.erase(fd);
}

void WxUnwatchAllHandles() {
    gWatches.clear();
}
