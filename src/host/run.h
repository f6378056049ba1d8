#pragma once

namespace host {

// Runs a program on the emulated PC with the presenter and the settings the
// environment asks for (see the README): makes the machine, schedules the
// scripted key press and the time limit, calls program(argc, argv), runs
// the program's exit handlers and finishes the presenter. Returns the
// program's status, or 2 when the settings cannot be used.
//
// A window closed, Escape or the time limit ends the program from inside
// (exit handlers run, the presenter finishes) and the process exits with
// status 0 without returning here.
int run(int argc, char** argv, int (*program)(int, char**));

}  // namespace host
