#include <cstdint>

// The block indexes the sound layer compares with; in the program the music
// pump and the music player own them.
int32_t CurrentDMABuffer = 0;
int32_t CurrentRecDMAB = 0;
