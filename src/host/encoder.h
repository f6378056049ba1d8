#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {

// An encoder process fed through two pipes: its standard input (the
// picture, or any other input it is told to read there) and its
// descriptor 3 (the sound). It is started from an argument vector, never
// through a shell, so no file name can change the command. Its standard
// error goes to a file of its own, for the reason it gives when it fails.
//
// The encoder reads its two streams in an order of its own (it may want
// sound before it takes more than a little picture, and the sound is known
// only some time after the picture): both are written without blocking,
// and what it does not take yet waits here, up to kMaxWaitingBytes a
// stream; only then does a write wait, for whichever stream it reads.
//
// Every wait is bounded and answers the signals that end a run: an encoder
// that takes nothing for kStallLimit, or does not end within kEndLimit of
// the end of its input, is given up on and killed, as it is on a signal.
class Encoder {
 public:
  static constexpr int kSoundDescriptor = 3;
  static constexpr size_t kMaxWaitingBytes = 16u << 20;
  static constexpr std::chrono::seconds kStallLimit{10};
  static constexpr std::chrono::seconds kEndLimit{60};

  // Null, and a one-line reason, when the program cannot be started
  // (arguments[0], looked for on the PATH).
  static std::unique_ptr<Encoder> start(const std::vector<std::string>& arguments,
                                        std::string& error);
  // Kills a process not finished.
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // False once the encoder has failed (then failure() says why).
  bool write_input(std::span<const uint8_t> bytes) { return write(input_, bytes); }
  bool write_sound(std::span<const uint8_t> bytes) { return write(sound_, bytes); }
  const std::string& failure() const { return failure_; }
  // Ends both streams, each once the encoder has taken all of it, and waits
  // for the process: true when it exited with status 0 and took
  // everything; otherwise a one-line reason (the last line it wrote on its
  // standard error, when it failed by itself).
  bool finish(std::string& error);

 private:
  using Clock = std::chrono::steady_clock;
  struct Stream {
    int fd = -1;
    std::vector<uint8_t> waiting;
    size_t sent = 0;  // of waiting
    size_t left() const { return waiting.size() - sent; }
  };
  Encoder(pid_t pid, int input, int sound, std::FILE* log) : pid_(pid), log_(log) {
    input_.fd = input;
    sound_.fd = sound;
  }
  bool write(Stream& stream, std::span<const uint8_t> bytes);
  // Sends what the encoder takes until no stream holds more than `most`
  // bytes; with `ending`, a stream all sent is closed.
  bool send(size_t most, bool ending);
  // Writes what the pipe takes now: whether it took anything.
  bool send_now(Stream& stream);
  bool wait_for_exit(int& status);
  // Kills the process, keeping the first reason.
  void fail(const std::string& why);
  void kill_process();
  std::string last_log_line();

  pid_t pid_;
  Stream input_;
  Stream sound_;
  std::FILE* log_;
  std::string failure_;
};

}  // namespace host
