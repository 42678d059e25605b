#include "platform/sys/syspower.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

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
