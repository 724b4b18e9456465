#include "console/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cleanup.h"
#include "console/terminal.h"

int reportFailure(const std::string& message) {
  removeTemporaryFile();
  terminalEnd(nullptr);
  std::fprintf(stderr, "klavo: %s\n", message.c_str());
  return 1;
}

void fatal(const std::string& message) {
  std::exit(reportFailure(message));
}

// The error numbers users of the original console know: 61 disk full, 70 write-protected,
// 71 not ready, 72 disk error, 57 any other device error.
int dosErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case EROFS:
    case EACCES:
    case EPERM:
      return 70;
    // Nothing wrong with the medium, but it cannot be used just now.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
    case ENOLCK:
      return 71;
    case EIO:
      return 72;
    default:
      return 57;
  }
}

std::string fileErrorText(const std::string& what, int errnoValue, const std::string& advice) {
  std::string message = what;
  if (errnoValue != 0) message += std::string(": ") + std::strerror(errnoValue);
  message += " (ERR=" + std::to_string(dosErrorNumber(errnoValue)) + ")";
  if (!advice.empty()) message += "\n" + advice;
  return message;
}
