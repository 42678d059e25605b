#include "platform/sys/syspower.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

namespace sys {

namespace {

// The few GIO calls the logind requests need, bound at run time from the library that GTK
// brings along, so that the build needs no GLib headers and a machine without GIO still runs.
struct GError {
    uint32_t domain;
    int code;
    char* message;
};
using BusGetSync = void* (*)(int busType, void* cancellable, GError** error);
using CallSync = void* (*)(void* connection, const char* busName, const char* path,
                           const char* interface, const char* method, void* parameters,
                           const void* replyType, int flags, int timeoutMs, void* cancellable,
                           GError** error);
using CallWithFdsSync = void* (*)(void* connection, const char* busName, const char* path,
                                  const char* interface, const char* method, void* parameters,
                                  const void* replyType, int flags, int timeoutMs, void* fdList,
                                  void** outFdList, void* cancellable, GError** error);
using VariantNew = void* (*)(const char* format, ...);
using VariantGet = void (*)(void* value, const char* format, ...);
using VariantUnref = void (*)(void* value);
using FdListGet = int (*)(void* list, int index, GError** error);
using ObjectUnref = void (*)(void* object);
using ErrorFree = void (*)(GError* error);
using SignalCallback = void (*)(void* connection, const char* sender, const char* path,
                                const char* interface, const char* signal, void* parameters,
                                void* userData);
using SignalSubscribe = unsigned (*)(void* connection, const char* sender, const char* interface,
                                     const char* member, const char* path, const char* arg0,
                                     int flags, SignalCallback callback, void* userData,
                                     void (*freeUserData)(void*));
using SignalUnsubscribe = void (*)(void* connection, unsigned id);
using SetExitOnClose = void (*)(void* connection, int exitOnClose);
using VariantIsOfType = int (*)(void* value, const char* type);

constexpr int kSystemBus = 1;       // G_BUS_TYPE_SYSTEM
constexpr int kCallTimeout = 5000;  // ms: a hung bus does not hang the program for long
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

struct Gio {
    bool loaded = false;
    BusGetSync busGetSync = nullptr;
    CallSync callSync = nullptr;
    CallWithFdsSync callWithFdsSync = nullptr;
    VariantNew variantNew = nullptr;
    VariantGet variantGet = nullptr;
    VariantUnref variantUnref = nullptr;
    FdListGet fdListGet = nullptr;
    ObjectUnref objectUnref = nullptr;
    ErrorFree errorFree = nullptr;
    SignalSubscribe signalSubscribe = nullptr;
    SignalUnsubscribe signalUnsubscribe = nullptr;
    SetExitOnClose setExitOnClose = nullptr;
    VariantIsOfType variantIsOfType = nullptr;
};

const Gio& LoadGio() {
    static Gio gio;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto bind = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        gio.loaded = bind(gio.busGetSync, "g_bus_get_sync") &&
                     bind(gio.callSync, "g_dbus_connection_call_sync") &&
                     bind(gio.callWithFdsSync, "g_dbus_connection_call_with_unix_fd_list_sync") &&
                     bind(gio.variantNew, "g_variant_new") &&
                     bind(gio.variantGet, "g_variant_get") &&
                     bind(gio.variantUnref, "g_variant_unref") &&
                     bind(gio.fdListGet, "g_unix_fd_list_get") &&
                     bind(gio.objectUnref, "g_object_unref") && bind(gio.errorFree, "g_error_free");
        // logind's signal; a GVariantType is its type string.
        gio.loaded = gio.loaded &&
                     bind(gio.signalSubscribe, "g_dbus_connection_signal_subscribe") &&
                     bind(gio.signalUnsubscribe, "g_dbus_connection_signal_unsubscribe") &&
                     bind(gio.setExitOnClose, "g_dbus_connection_set_exit_on_close") &&
                     bind(gio.variantIsOfType, "g_variant_is_of_type");
        // The library stays loaded for the run: the bound addresses live in it.
    });
    return gio;
}

// The system bus; null (and `error` set to a number) when it cannot be reached.
void* SystemBus(const Gio& gio, int& error) {
    error = ENOSYS;
    if (!gio.loaded) return nullptr;
    GError* e = nullptr;
    void* bus = gio.busGetSync(kSystemBus, nullptr, &e);
    if (!bus) {
        error = e && e->code ? e->code : ECONNREFUSED;
        if (e) gio.errorFree(e);
    }
    return bus;
}

class LogindBackend : public PowerBackend {
  public:
    bool CanPowerOff() override {
        const Gio& gio = LoadGio();
        int error = 0;
        void* bus = SystemBus(gio, error);
        if (!bus) return false;
        bool can = false;
        GError* e = nullptr;
        void* reply = gio.callSync(bus, kLogind, kLogindPath, kManager, "CanPowerOff", nullptr,
                                   nullptr, 0, kCallTimeout, nullptr, &e);
        if (reply) {
            const char* answer = nullptr;
            gio.variantGet(reply, "(&s)", &answer);
            can = answer &&
                  (std::strcmp(answer, "yes") == 0 || std::strcmp(answer, "challenge") == 0);
            gio.variantUnref(reply);
        } else if (e) {
            gio.errorFree(e);
        }
        gio.objectUnref(bus);
        return can;
    }

    int PowerOff() override {
        const char* optIn = std::getenv(kPowerOffOptIn);
        if (!optIn || std::strcmp(optIn, "1") != 0) return EPERM;
        const Gio& gio = LoadGio();
        int error = 0;
        void* bus = SystemBus(gio, error);
        if (!bus) return error;
        GError* e = nullptr;
        // Not interactive: a request that needs a password is refused instead of waiting.
        void* reply = gio.callSync(bus, kLogind, kLogindPath, kManager, "PowerOff",
                                   gio.variantNew("(b)", 0), nullptr, 0, kCallTimeout, nullptr, &e);
        if (reply) {
            gio.variantUnref(reply);
            error = 0;
        } else {
            error = e && e->code ? e->code : EIO;
            if (e) gio.errorFree(e);
        }
        gio.objectUnref(bus);
        return error;
    }

    int Inhibit(const char* what, const char* why, const char* mode) override {
        const Gio& gio = LoadGio();
        int error = 0;
        void* bus = SystemBus(gio, error);
        if (!bus) return -1;
        GError* e = nullptr;
        void* fds = nullptr;
        void* reply = gio.callWithFdsSync(bus, kLogind, kLogindPath, kManager, "Inhibit",
                                          gio.variantNew("(ssss)", what, "Quorlavin", why, mode),
                                          nullptr, 0, kCallTimeout, nullptr, &fds, nullptr, &e);
        int handle = -1;
        if (reply) {
            int index = -1;
            gio.variantGet(reply, "(h)", &index);
            if (fds && index >= 0) handle = gio.fdListGet(fds, index, nullptr);
            gio.variantUnref(reply);
        } else if (e) {
            gio.errorFree(e);
        }
        if (fds) gio.objectUnref(fds);
        gio.objectUnref(bus);
        return handle;
    }

    void ReleaseInhibitor(int handle) override {
        if (handle >= 0) ::close(handle);
    }

    bool WatchShutdown(std::function<void(bool)> onPrepare) override {
        UnwatchShutdown();
        const Gio& gio = LoadGio();
        int error = 0;
        void* bus = SystemBus(gio, error);
        if (!bus) return false;
        // The connection is kept for the subscription; a bus that goes away (restarted, say)
        // must not end the program, as GIO's shared connection would by default.
        gio.setExitOnClose(bus, 0);
        // Only logind's own signal: the bus delivers a signal from that sender only when it comes
        // from the owner of the name. GIO calls back on the main loop of the thread that
        // subscribed.
        unsigned id = gio.signalSubscribe(bus, kLogind, kManager, "PrepareForShutdown", kLogindPath,
                                          nullptr, 0, &LogindBackend::OnSignal, this, nullptr);
        if (id == 0) {
            gio.objectUnref(bus);
            return false;
        }
        watchBus_ = bus;
        watchId_ = id;
        onPrepare_ = std::move(onPrepare);
        return true;
    }

    void UnwatchShutdown() override {
        onPrepare_ = nullptr;
        if (!watchBus_) return;
        const Gio& gio = LoadGio();
        gio.signalUnsubscribe(watchBus_, watchId_);
        gio.objectUnref(watchBus_);
        watchBus_ = nullptr;
        watchId_ = 0;
    }

  private:
    static void OnSignal(void*, const char*, const char*, const char*, const char*,
                         void* parameters, void* self) {
        auto* backend = static_cast<LogindBackend*>(self);
        const Gio& gio = LoadGio();
        // The arguments come from another process: anything but one boolean is ignored.
        if (!parameters || !gio.variantIsOfType(parameters, "(b)")) return;
        int starting = 0;
        gio.variantGet(parameters, "(b)", &starting);
        // A copy: the listener may unsubscribe, or subscribe anew, while it runs.
        if (auto listener = backend->onPrepare_) listener(starting != 0);
    }

    void* watchBus_ = nullptr;
    unsigned watchId_ = 0;
    std::function<void(bool)> onPrepare_;
};

LogindBackend g_logind;
PowerBackend* g_backend = nullptr;

}  // namespace

PowerBackend& Power() {
    return g_backend ? *g_backend : g_logind;
}

PowerBackend* SetPowerBackend(PowerBackend* backend) {
    PowerBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

}  // namespace sys
