// Preloaded into the real program by tests that force the moment a race needs; nothing else links
// it. From the environment:
//   KLAVO_SHIM_DELAY=seconds: a wait on standard input that finds nothing to read (read(), poll()
//     or pselect() with a timeout other than zero) begins that much later, as after a preemption
//     just before it; each delay creates the file KLAVO_SHIM_MARK, when given, as it begins.
//   KLAVO_SHIM_TAKE_FILES=1: just before the terminal's description is looked up (setupterm()),
//     every file descriptor the limit still allows is taken, and kept.
//   KLAVO_SHIM_PAUSE_AT=text and KLAVO_SHIM_PAUSE_FIFO=path: the first write to standard output
//     that holds text first writes a line into the FIFO, then reads from it until the test closes
//     its end, then waits KLAVO_SHIM_PAUSE_AFTER seconds, and only then writes.
//   KLAVO_SHIM_REFUSE_RAW=1: a tcsetattr() that would turn canonical mode off fails (EIO), as on
//     a terminal that refuses the program's modes.
//   KLAVO_SHIM_LOCK_FIFO=path: the first try for a lock (fcntl F_SETLK) that finds it taken after
//     a watch was added (inotify_add_watch), the moment between the last try and the wait, writes
//     a line into the FIFO, then reads from it until the test closes its end, and only then
//     returns.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/inotify.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

double setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atof(value);
}

// A sleep that signals do not cut short: the program is simply not running meanwhile.
void sleepWhole(double seconds) {
  timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - time_t(seconds)) * 1e9)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool nothingToRead() {
  int count = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count == 0;
}

bool watchesInput(const pollfd* fds, nfds_t count) {
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].fd == STDIN_FILENO && (fds[i].events & POLLIN)) return true;
  return false;
}

void delayWait() {
  double delay = setting("KLAVO_SHIM_DELAY");
  if (delay <= 0 || !nothingToRead()) return;
  int saved = errno;
  if (const char* mark = std::getenv("KLAVO_SHIM_MARK")) {
    int fd = open(mark, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
  }
  sleepWhole(delay);
  errno = saved;
}

// Tells the test through the FIFO, and waits until it has closed its end.
void pauseOnFifo(const char* fifo) {
  auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  int out = open(fifo, O_WRONLY);
  if (out >= 0) {
    realWrite(out, "paused\n", 7);
    close(out);
  }
  int in = open(fifo, O_RDONLY);
  if (in >= 0) {
    char ignored[64];
    while (read(in, ignored, sizeof ignored) > 0) {
    }
    close(in);
  }
}

bool paused = false;

void pauseBeforeWrite(const void* bytes, size_t size) {
  const char* text = std::getenv("KLAVO_SHIM_PAUSE_AT");
  const char* fifo = std::getenv("KLAVO_SHIM_PAUSE_FIFO");
  if (paused || text == nullptr || fifo == nullptr) return;
  if (std::string_view(static_cast<const char*>(bytes), size).find(text) == std::string_view::npos)
    return;
  paused = true;
  int saved = errno;
  pauseOnFifo(fifo);
  sleepWhole(setting("KLAVO_SHIM_PAUSE_AFTER"));
  errno = saved;
}

bool watchAdded = false, lockPaused = false;

}  // namespace

extern "C" {

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  static auto realAdd = real<int (*)(int, const char*, uint32_t)>("inotify_add_watch");
  int watch = realAdd(fd, path, mask);
  if (watch >= 0) watchAdded = true;
  return watch;
}

int fcntl(int fd, int command, ...) {
  static auto realFcntl = real<int (*)(int, int, ...)>("fcntl");
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int result = realFcntl(fd, command, argument);
  const char* fifo = std::getenv("KLAVO_SHIM_LOCK_FIFO");
  if (command == F_SETLK && result < 0 && watchAdded && !lockPaused && fifo != nullptr) {
    int saved = errno;
    lockPaused = true;
    pauseOnFifo(fifo);
    errno = saved;
  }
  return result;
}

ssize_t read(int fd, void* bytes, size_t size) {
  static auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
  if (fd == STDIN_FILENO && !(fcntl(fd, F_GETFL) & O_NONBLOCK)) delayWait();
  return realRead(fd, bytes, size);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
  static auto realPoll = real<int (*)(pollfd*, nfds_t, int)>("poll");
  if (timeout != 0 && watchesInput(fds, count)) delayWait();
  return realPoll(fds, count, timeout);
}

int pselect(int count, fd_set* input, fd_set* output, fd_set* errors, const timespec* timeout,
            const sigset_t* mask) {
  static auto realPselect =
      real<int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*)>("pselect");
  bool waits = timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
  if (waits && input != nullptr && FD_ISSET(STDIN_FILENO, input)) delayWait();
  return realPselect(count, input, output, errors, timeout, mask);
}

int tcsetattr(int fd, int action, const termios* modes) {
  static auto realTcsetattr = real<int (*)(int, int, const termios*)>("tcsetattr");
  if (setting("KLAVO_SHIM_REFUSE_RAW") > 0 && !(modes->c_lflag & ICANON)) {
    errno = EIO;
    return -1;
  }
  return realTcsetattr(fd, action, modes);
}

int setupterm(const char* term, int fd, int* status) {
  static auto realSetupterm = real<int (*)(const char*, int, int*)>("setupterm");
  if (setting("KLAVO_SHIM_TAKE_FILES") > 0)
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
  return realSetupterm(term, fd, status);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd == STDOUT_FILENO) pauseBeforeWrite(bytes, size);
  return realWrite(fd, bytes, size);
}

}  // extern "C"
