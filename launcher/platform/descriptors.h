// platform::MarkInheritedCloseOnExec: marks every descriptor above the standard three
// close-on-exec, before the process is replaced by another program that must not inherit them
// (the display connection, a listening socket that would hold its port, font files). Main
// thread, right before exec.
#pragma once

namespace platform {

void MarkInheritedCloseOnExec();

}  // namespace platform
