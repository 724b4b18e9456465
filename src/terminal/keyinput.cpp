#include "terminal/keyinput.h"

#include <string_view>

void addInput(KeyInput* input, const char* bytes, std::size_t size, double now) {
  if (input->bytes.empty()) input->since = now;
  input->bytes.append(bytes, size);
}

bool popKey(KeyInput* input, double now, std::vector<std::string>* keys) {
  if (input->bytes.empty()) return false;
  bool final = now >= input->since + kEscapeDelay;
  std::string key;
  std::size_t taken = decodeKey(input->decoder, input->bytes, final, &key);
  if (taken == 0) return false;
  keys->push_back(std::move(key));
  input->bytes.erase(0, taken);
  // What is left came with the key just taken, or after it: its wait starts now at the latest.
  if (!input->bytes.empty() && input->since < now) input->since = now;
  return true;
}

void popKeys(KeyInput* input, double now, std::vector<std::string>* keys) {
  while (popKey(input, now, keys)) {
  }
}

double unfinishedUntil(const KeyInput& input) {
  return input.bytes.empty() ? kForever : input.since + kEscapeDelay;
}
