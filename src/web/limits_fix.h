#pragma once

// The C library here defines PAGE_SIZE in <limits.h> (the wasm page) as a
// macro, which would replace a name the program gives its own constant:
// the header comes first and loses the macro, so later includes leave it.
#include <limits.h>
#undef PAGE_SIZE
