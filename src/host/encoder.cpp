#include "host/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace host {

namespace {

// Above the descriptors the child is given, so that no dup2 lands on a
// pipe end still to be moved.
constexpr int kFirstPrivateDescriptor = 10;
// A frame of video fills a pipe of the usual 64 KB many times over: a
// bigger pipe lets the encoder's reading and ours overlap.
constexpr int kPipeBytes = 1 << 20;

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
  std::string ignored;
  finish(ignored);
}

bool Encoder::write(Stream& stream, std::span<const uint8_t> bytes) {
  if (!good_) return false;
  if (stream.sent > stream.waiting.size() / 2) {
    stream.waiting.erase(stream.waiting.begin(),
                         stream.waiting.begin() + static_cast<std::ptrdiff_t>(stream.sent));
    stream.sent = 0;
  }
  stream.waiting.insert(stream.waiting.end(), bytes.begin(), bytes.end());
  return send(kMaxWaitingBytes);
}

void Encoder::send_now(Stream& stream) {
  while (good_ && stream.left() > 0) {
    const ssize_t n = ::write(stream.fd, stream.waiting.data() + stream.sent, stream.left());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      good_ = false;
      return;
    }
    stream.sent += static_cast<size_t>(n);
  }
}

bool Encoder::send(size_t most) {
  while (good_) {
    send_now(video_);
    send_now(sound_);
    if (video_.left() <= most && sound_.left() <= most) break;
    pollfd fds[2];
    nfds_t count = 0;
    for (const Stream* stream : {&video_, &sound_}) {
      if (stream->left() > 0) fds[count++] = {stream->fd, POLLOUT, 0};
    }
    if (::poll(fds, count, -1) < 0 && errno != EINTR) good_ = false;
  }
  return good_;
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
  if (pid_ <= 0) return false;
  send(0);
  ::close(video_.fd);
  ::close(sound_.fd);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!exited) {
    const std::string said = last_log_line();
    error = said.empty() ? "the encoder failed" : "the encoder failed: " + said;
  } else if (!good_) {
    error = "the encoder stopped reading before the end";
  }
  std::fclose(log_);
  return exited && good_;
}

}  // namespace host
