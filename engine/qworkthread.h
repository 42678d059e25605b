// The job thread: runs one job on its own thread.
#pragma once
#include "engine/qworkstatus.h"
#include "toolkit/qthread.h"

class QWorkThread : public QThread {
public:
    QWorkStatus status;     // the live record
    QWorkStatus published;  // the copy the window reads under `lock`

    ~QWorkThread() override { StopAndWait(); }
};
