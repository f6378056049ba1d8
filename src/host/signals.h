#pragma once

namespace host {

// SIGINT, SIGTERM and SIGHUP end a run as a closed window does: they only
// mark it, and the run ends at its next step, its outputs finished. They
// interrupt what waits (an encoder's pipes), which looks at the mark. A
// closed standard output or a file size limit does not end a run: writes
// just fail, and are reported.
void install_end_signals();

// One of them has come.
bool end_signalled();

}  // namespace host
