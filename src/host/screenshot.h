#pragma once

#include <string>
#include <vector>

#include "pc/host.h"

namespace host {

// Writes the frame into the current directory as tavimor_NNNNNN.png (the
// frame's number; -2, -3 ... added when that name is taken) at 320x200,
// and with a scale of 1 or more also as tavimor_NNNNNN_WxH.png at the 4:3
// size the window shows at that scale. Every file is made new (O_EXCL), so
// nothing already there is ever overwritten. Returns the paths written; on
// a failure, the paths so far and the reason in error.
std::vector<std::string> save_screenshot(const pc::Frame& frame, int scale, std::string& error);

}  // namespace host
