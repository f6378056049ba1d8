#pragma once

// Opening the program's data files.

#include <cstdio>

// Opens FileName, from the PC's current directory, for binary reading, but only when it is a
// regular file: a FIFO or a device in its place would block the program in its open or reads, where
// no time passes and nothing can end it. Null otherwise, and Data_File_Error says why.
FILE* Open_Data_File(const char* FileName);

// Why the latest Open_Data_File failed ("not a regular file", or the
// system's reason).
const char* Data_File_Error();
