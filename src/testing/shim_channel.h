// The test's end of the file shim's two FIFOs: the lines the program says as it stops, and the
// bytes that let it go on. Closed, the program is let go for good.
#pragma once

#include <string>

struct ShimChannel {
  std::string told, go;  // the FIFOs' paths
  int toldFd = -1, goFd = -1;
  std::string pending;  // what was read of a line not yet whole
};

// Makes the two FIFOs in dir, open to every user, and opens them.
bool openShimChannel(ShimChannel& channel, const std::string& dir);
// The file shim where every user may load it: a copy in a directory of its own under /tmp, made
// once and removed when the test program ends, since the build tree may lie in a directory only
// its owner may enter (a clone in a fresh `mktemp -d`). Empty when it cannot be copied.
const std::string& sharedFileShim();
// The words that preload the file shim into the program with this channel and settings
// ("KLAVO_SHIM_NAME=klavo.who"), to stand before the program in a command line.
std::string fileShimWords(const ShimChannel& channel, const std::string& settings);
// The next line the program said ("looked 1234"), or empty when it says none within timeout
// seconds.
std::string nextShimStop(ShimChannel& channel, double timeout);
// Lets the stopped program go on.
void letShimGoOn(const ShimChannel& channel);
void closeShimChannel(ShimChannel& channel);
// The pid a line of the shim names.
int shimStopPid(const std::string& line);
