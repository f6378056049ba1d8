#pragma once

#include <string>

namespace host {

// What --version prints: the version and the commit the build was made
// from (written by the build, so that it follows every commit).
std::string version_text();

}  // namespace host
