// A fresh temporary directory that a test works in: the program keeps its files in the current
// directory, so the fixture changes into it and back, and removes it afterwards.
#pragma once

#include <string>

struct TempDir {
  std::string path;
  std::string previous;
};

// In memory (/dev/shm) when asked and the machine has it, else under the usual temporary place.
TempDir enterTempDir(bool inMemory = false);
void leaveTempDir(TempDir& dir);

// The whole content of a file in the current directory; empty when it does not exist.
std::string readFileBytes(const std::string& name);
void writeFileBytes(const std::string& name, const std::string& bytes);
