#pragma once

// The cues the sections take from the song: the trigger samples of the
// interference on their channels, the dance's strike, and the song
// positions that start the globe, stop the rotation and end the dance.
// The song's generator writes the song by the same numbers.

#include <cstdint>

// While Sample sounds on Channel the interference is in Stage and its
// noise follows the channel's volume; tested in this order, the first
// that sounds wins.
struct SongTrigger {
  int32_t Channel;
  uint8_t Sample;
  int32_t Stage;
};
inline constexpr SongTrigger INTERFERENCE_TRIGGERS[] = {
    {3, 6, 1}, {3, 5, 2}, {2, 4, 3}, {3, 17, 4}};

// A letter goes up on each strike of this sample on this channel.
inline constexpr int32_t DANCE_CHANNEL = 5;
inline constexpr uint8_t DANCE_SAMPLE = 11;

// Song positions (OrderNumber) the sections wait for.
inline constexpr int32_t GLOBE_START_ORDER = 2;
inline constexpr int32_t ROTATION_LAST_ORDER = 10;
inline constexpr int32_t DANCE_END_ORDER = 20;
