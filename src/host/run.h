#pragma once

namespace host {

// Runs a program on the emulated PC with the presenter and the settings the
// command line and the environment ask for (tavimor --help): finds the data
// directory (by the file data_marker; with none, the program reads from the
// directory given, else from the current one), makes the machine, schedules
// the scripted key press and the time limit, calls program with no
// arguments but its name, runs the program's exit handlers and finishes the
// presenter. Returns the status the presenter's finish gives (the
// program's, unless an output failed); 0 after --help or --version; 1 when
// no data directory is found; 2 when an option or a setting cannot be used.
//
// A window closed, Escape, the time limit or a signal ends the program from
// inside (exit handlers run, the presenter finishes) and the process exits
// with the status the presenter's finish gives, without returning here.
int run(int argc, char** argv, int (*program)(int, char**), const char* data_marker = nullptr);

}  // namespace host
