#include "host/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/signals.h"

extern char** environ;

namespace host {

namespace {

// Above the descriptors the child is given, so that no dup2 lands on a
// pipe end still to be moved.
constexpr int kFirstPrivateDescriptor = 10;
// A frame of video fills a pipe of the usual 64 KB many times over: a
// bigger pipe lets the encoder's reading and ours overlap.
constexpr int kPipeBytes = 1 << 20;
constexpr const char* kStoppedReading = "the encoder stopped reading";
// How often a wait looks for a signal, a stall or the encoder's end.
constexpr int kLookEvery = 20;  // ms

struct Pipe {
  int read = -1;
  int write = -1;
};

bool make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read = ::fcntl(fds[0], F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
  pipe.write = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
  ::close(fds[0]);
  ::close(fds[1]);
  if (pipe.read < 0 || pipe.write < 0) return false;
  ::fcntl(pipe.write, F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe only costs speed
  return ::fcntl(pipe.write, F_SETFL, O_NONBLOCK) == 0;
}

void close_pipe(Pipe& pipe) {
  if (pipe.read >= 0) ::close(pipe.read);
  if (pipe.write >= 0) ::close(pipe.write);
}

}  // namespace

std::unique_ptr<Encoder> Encoder::start(const std::vector<std::string>& arguments,
                                        std::string& error) {
  // An encoder that dies makes our next write fail with EPIPE, which is
  // reported; the signal would end the run without a word.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe video;
  Pipe sound;
  std::FILE* log = std::tmpfile();
  if (!log || ::fcntl(::fileno(log), F_SETFD, FD_CLOEXEC) != 0 || !make_pipe(video) ||
      !make_pipe(sound)) {
    error = std::string("cannot make the encoder's pipes: ") + std::strerror(errno);
    close_pipe(video);
    close_pipe(sound);
    if (log) std::fclose(log);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The log may be descriptor 3 here: it moves before the sound takes 3.
  posix_spawn_file_actions_adddup2(&actions, ::fileno(log), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, video.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sound.read, kSoundDescriptor);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A group of its own: an interrupt typed at the terminal is ours to
  // handle, and the encoder ends when its streams do. It gets the signals
  // as a new program would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(video.read);
  ::close(sound.read);
  if (spawned != 0) {
    error = spawned == ENOENT ? "no " + arguments[0] + " on the PATH"
                              : "cannot start " + arguments[0] + ": " + std::strerror(spawned);
    ::close(video.write);
    ::close(sound.write);
    std::fclose(log);
    return nullptr;
  }
  return std::unique_ptr<Encoder>(new Encoder(pid, video.write, sound.write, log));
}

Encoder::~Encoder() {
  if (pid_ > 0) fail("abandoned");
  if (log_) std::fclose(log_);
}

bool Encoder::write(Stream& stream, std::span<const uint8_t> bytes) {
  if (!failure_.empty()) return false;
  if (stream.sent > stream.waiting.size() / 2) {
    stream.waiting.erase(stream.waiting.begin(),
                         stream.waiting.begin() + static_cast<std::ptrdiff_t>(stream.sent));
    stream.sent = 0;
  }
  stream.waiting.insert(stream.waiting.end(), bytes.begin(), bytes.end());
  return send(kMaxWaitingBytes, false);
}

bool Encoder::send_now(Stream& stream) {
  bool took = false;
  while (failure_.empty() && stream.fd >= 0 && stream.left() > 0) {
    const ssize_t n = ::write(stream.fd, stream.waiting.data() + stream.sent, stream.left());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      fail(kStoppedReading);
      break;
    }
    stream.sent += static_cast<size_t>(n);
    took = true;
  }
  return took;
}

bool Encoder::send(size_t most, bool ending) {
  Clock::time_point last_taken = Clock::now();
  while (failure_.empty()) {
    // Both pipes get their turn, whatever the first took.
    const bool took_input = send_now(input_);
    const bool took_sound = send_now(sound_);
    if (took_input || took_sound) last_taken = Clock::now();
    for (Stream* stream : {&input_, &sound_}) {
      if (ending && stream->fd >= 0 && stream->left() == 0) {
        ::close(stream->fd);
        stream->fd = -1;
      }
    }
    pollfd fds[2];
    nfds_t count = 0;
    for (const Stream* stream : {&input_, &sound_}) {
      if (stream->fd >= 0 && stream->left() > most) fds[count++] = {stream->fd, POLLOUT, 0};
    }
    if (count == 0) break;
    if (end_signalled()) {
      fail("interrupted");
    } else if (Clock::now() - last_taken >= kStallLimit) {
      fail("the encoder took nothing for " + std::to_string(kStallLimit.count()) + " s");
    } else {
      // A signal may come just before the wait: the next look is soon.
      ::poll(fds, count, kLookEvery);
    }
  }
  return failure_.empty();
}

void Encoder::fail(const std::string& why) {
  if (failure_.empty()) {
    kill_process();
    // One that stopped reading had failed by itself, and its log, whole
    // now, says why.
    const std::string said = why == kStoppedReading ? last_log_line() : "";
    failure_ = said.empty() ? why : "the encoder failed: " + said;
  }
  kill_process();
}

void Encoder::kill_process() {
  for (Stream* stream : {&input_, &sound_}) {
    if (stream->fd >= 0) ::close(stream->fd);
    stream->fd = -1;
  }
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

bool Encoder::wait_for_exit(int& status) {
  const Clock::time_point end = Clock::now() + kEndLimit;
  while (true) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      pid_ = 0;
      return done > 0;
    }
    if (end_signalled()) {
      fail("interrupted");
      return false;
    }
    if (Clock::now() >= end) {
      fail("the encoder did not end within " + std::to_string(kEndLimit.count()) +
           " s of its input");
      return false;
    }
    ::poll(nullptr, 0, kLookEvery);
  }
}

std::string Encoder::last_log_line() {
  std::string text;
  std::rewind(log_);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

bool Encoder::finish(std::string& error) {
  int status = 0;
  if (send(0, true) && wait_for_exit(status)) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    const std::string said = last_log_line();
    failure_ = said.empty() ? "the encoder failed" : "the encoder failed: " + said;
  }
  error = failure_;
  return false;
}

}  // namespace host
