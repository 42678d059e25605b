// The new-version notice: the main timer's tick starts the update check once and then offers
// each newer version it found, once a run.
#pragma once
#include <cstdint>
#include <memory>

#include "client/core/qgetupdate.h"

class QUpdateNotice {
  public:
    // Starts the update check on its first call, then offers each newer version it found once.
    void Check();
    // Ends the update check and joins its thread (a no-op when it never started).
    void Stop();

    // The update check, started by the first call; stopped on every road out.
    std::unique_ptr<QGetUpdate> Checker;
};

// The highest version the user was told of; the program's own until a newer one is offered.
extern uint32_t NotifiedVersion;
