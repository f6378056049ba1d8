#pragma once

// What --version says: the project's version and the commit the build was
// made from (written by the build, so that it follows every commit).
namespace host {

extern const char kVersion[];
extern const char kCommit[];

}  // namespace host
