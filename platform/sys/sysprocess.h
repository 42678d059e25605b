// Starting other programs, in place of ShellExecuteA's "open".
#pragma once

namespace sys {

// Runs `xdg-open target` detached, with the target as one argument (never through a shell).
// False when the program could not be started.
bool OpenDocument(const char* target);

}  // namespace sys
