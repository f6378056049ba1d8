#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The directory the program's files are read from: the one the user gave
// (--data or TAVIMOR_DATA), which must be a directory; else the current
// directory when it holds the file `marker` (the song); else `installed`
// when it does. None: nothing, and one line saying where it looked.
std::optional<std::filesystem::path> find_data_directory(const std::string& given,
                                                         const char* marker,
                                                         const std::filesystem::path& installed,
                                                         std::string& error);

// The installed data set, PREFIX/share/tavimor beside the running
// executable's PREFIX/bin, so that an install anywhere finds its own.
std::filesystem::path installed_data_directory();

}  // namespace host
