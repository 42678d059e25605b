// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) take the road of the window's
// close, so that the service stops and saves and tracker.cfg is written: each signal is written
// into a pipe that the user-interface loop watches, and the loop calls the handler there.
#pragma once
#include <functional>

// Installs the handlers; `onStop` runs on the user-interface thread for every signal that
// arrives. False when the pipe or its watch cannot be made (the signals then keep their
// default action).
bool WatchStopSignals(std::function<void()> onStop);
// Gives the signals back their default action and closes the pipe.
void UnwatchStopSignals();
