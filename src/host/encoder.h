#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {

// An encoder process fed through two pipes: raw video on its standard
// input, raw sound on its descriptor 3. It is started from an argument
// vector, never through a shell, so no file name can change the command.
// Its standard error goes to a file of its own, for the reason it gives
// when it fails.
//
// The encoder reads its two streams in an order of its own (it may want
// sound before it takes more than a little picture, and the sound is known
// only some time after the picture): what it does not take yet waits here,
// up to kMaxWaitingBytes a stream, and only then does a write block, on
// whichever stream the encoder reads.
class Encoder {
 public:
  static constexpr int kSoundDescriptor = 3;
  static constexpr size_t kMaxWaitingBytes = 64u << 20;

  // Null, and a one-line reason, when the program cannot be started
  // (arguments[0], looked for on the PATH).
  static std::unique_ptr<Encoder> start(const std::vector<std::string>& arguments,
                                        std::string& error);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // False once the encoder has stopped taking what it is given.
  bool write_video(std::span<const uint8_t> bytes) { return write(video_, bytes); }
  bool write_sound(std::span<const uint8_t> bytes) { return write(sound_, bytes); }
  // Ends both streams and waits for the process: true when it exited with
  // status 0 and took everything; otherwise the last line it wrote on its
  // standard error.
  bool finish(std::string& error);

 private:
  struct Stream {
    int fd = -1;
    std::vector<uint8_t> waiting;
    size_t sent = 0;  // of waiting
    size_t left() const { return waiting.size() - sent; }
  };
  Encoder(pid_t pid, int video, int sound, std::FILE* log) : pid_(pid), log_(log) {
    video_.fd = video;
    sound_.fd = sound;
  }
  bool write(Stream& stream, std::span<const uint8_t> bytes);
  // Sends what the encoder takes, waiting until no stream holds more than
  // `most` bytes.
  bool send(size_t most);
  void send_now(Stream& stream);
  std::string last_log_line();

  pid_t pid_;
  Stream video_;
  Stream sound_;
  std::FILE* log_;
  bool good_ = true;
};

}  // namespace host
