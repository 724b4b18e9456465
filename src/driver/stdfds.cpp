#include "driver/stdfds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as those below it are open by now.
    int opened = open("/dev/null", O_RDWR);
    if (opened == fd) continue;
    // Without /dev/null there is nowhere safe to put a message, nor to run.
    if (opened < 0 || dup2(opened, fd) != fd) _exit(1);
    close(opened);
  }
}
