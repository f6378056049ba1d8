#pragma once

namespace host {

// Runs a program on the emulated PC with the presenter and the settings the
// environment asks for (see the README): makes the machine, schedules the
// scripted key press and the time limit, calls program(argc, argv), runs
// the program's exit handlers and finishes the presenter. Returns the
// status the presenter's finish gives (the program's, unless an output
// failed), or 2 when the settings cannot be used.
//
// A window closed, Escape, the time limit or a signal ends the program from
// inside (exit handlers run, the presenter finishes) and the process exits
// with the status the presenter's finish gives, without returning here.
int run(int argc, char** argv, int (*program)(int, char**));

}  // namespace host
