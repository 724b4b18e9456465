// The command tail: any bytes, as the shell may pass them. The name it gives is the tail's own
// bytes in upper case, never past a CR or NUL, never with blanks before a -NT, and reading it
// again as a tail gives it back unchanged. Read from a UTF-8 or EUC-JP command line, a name that
// is accepted is whole Shift-JIS characters without a control byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/encoding.h"
#include "console/shiftjis.h"
#include "driver/commandline.h"
#include "driver/commandtail.h"

namespace {

void require(bool ok, const char* what, const std::string& tail) {
  if (ok) return;
  std::fprintf(stderr, "command tail: %s; tail of %zu bytes\n", what, tail.size());
  std::abort();
}

void checkConverted(const std::string& arguments) {
  static Encoding encodings[2];
  static std::string unused;
  static bool opened = openEncoding("UTF-8", &encodings[0], &unused) &&
                       openEncoding("EUC-JP", &encodings[1], &unused);
  require(opened, "no converters", arguments);
  for (const Encoding& encoding : encodings) {
    CommandTail tail;
    std::string err;
    if (!readCommandTail(encoding, arguments, &tail, &err)) {
      require(!err.empty(), "refused without a reason", arguments);
      continue;
    }
    const std::string& name = tail.name;
    for (size_t at = 0; at < name.size(); at += characterLength(name, at)) {
      unsigned char c = static_cast<unsigned char>(name[at]);
      require(c >= 0x20 && c != 0x7f, "a control byte in an accepted name", arguments);
      char32_t ch = 0;
      require(characterOfShiftJis(name.substr(at, characterLength(name, at)), &ch),
              "an accepted name is no Shift-JIS", arguments);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  CommandTail parsed = parseCommandTail(tail);
  const std::string& name = parsed.name;
  require(name.size() <= tail.size(), "name longer than the tail", tail);
  require(name.find('\r') == std::string::npos && name.find('\0') == std::string::npos,
          "name holds a CR or NUL", tail);
  require(name.empty() || name[0] != ' ', "name starts with a blank", tail);
  if (parsed.monochrome && !name.empty()) {
    size_t last = lastCharacterStart(name);
    require(name.size() - last != 1 || name[last] != ' ', "blanks before the switch kept", tail);
  }

  CommandTail again = parseCommandTail(name);
  require(again.name == name, "name read again changes", tail);
  require(!again.monochrome, "name read again holds the switch", tail);

  // The name is the tail after its leading blanks, byte for byte apart from letter case.
  size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) start = tail.size();
  for (size_t i = 0; i < name.size(); ++i) {
    char c = tail[start + i];
    require(name[i] == c || (c >= 'a' && c <= 'z' && name[i] == c - 'a' + 'A'),
            "name is not the tail's bytes", tail);
  }
  checkConverted(tail);
  return 0;
}
