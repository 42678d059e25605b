// The host-name resolver: lookups block, so they run on a small pool of worker threads while
// the caller polls and asks its keep-waiting callback whether to go on.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"
#include "toolkit/qthread.h"
#include "toolkit/stllist.h"

// Asked every few milliseconds while a lookup runs; false gives up (the result is then -1).
using KeepWaitingCallback = bool (*)(const QString& name, void* arg);

class QHostThread : public QThread {
  public:
    QString host;          // the name to look up; empty while there is nothing to do
    int32_t address = -1;  // IPv4 (network byte order) as the lookup returned it; -1 = none
    int32_t users = 0;     // callers that handed a name and have not released it
    // Set while the system lookup runs. The worker counts as busy until it returns, also when
    // its caller gave up meanwhile, so a late answer can never reach the next caller.
    bool looking = false;

    QHostThread() = default;
    ~QHostThread() override;

    bool HasHost();
    int32_t GetAddress();
    int32_t UseCount();
    bool IsBusy();
    bool SetHost(const QString& name);
    void Release();

    void Execute() override;
    void ApplyPendingChanges() override {}
};

class QHostManager {
  public:
    StlList list;  // QHostThread*

    QHostManager() = default;
    ~QHostManager();  // stops and deletes every worker (waits for a lookup in progress)

    QHostThread* AddThread();
    void Prune();
    int32_t Resolve(const char* name, KeepWaitingCallback keepWaiting, void* arg,
                    bool* gaveUp = nullptr);
    int32_t Count();
};

// Looks `name` up: at once on the calling thread without a callback, else on a worker.
// The IPv4 address (network byte order) or -1. `gaveUp`, when given, is set when the -1 is the
// callback's doing (it ended the wait before the lookup answered), and cleared otherwise: a slow
// name server is then not taken for a name that does not exist.
int32_t ResolveHost(const char* name, KeepWaitingCallback keepWaiting, void* arg,
                    bool* gaveUp = nullptr);
// Program start and end of the resolver; the end stops every worker. The end runs at exit
// (registered with the first pool); a test may end the pool early (the next lookup makes a new
// one).
void ResolverUnitInit();
void ResolverUnitExit();
// The number of workers in the pool (0 when there is no pool).
int32_t ResolverPoolSize();
