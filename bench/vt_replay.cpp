// The tests' terminal model for bench.py: it reads the output of a program being measured, keeps
// the screen an 80 x 25 xterm would show, and answers what the script asks of it, so that the
// benchmarks and the tests see one terminal. Requests come one a line on stdin:
//   feed N   the next N bytes are the program's output (no answer)
//   text     the rows as UTF-8 text, one line each, the right halves of wide characters left out
//   mark     remember the screen as it is now (no answer)
//   least    the least output that turns the remembered screen into this one, in bytes
// At the end of its input it names on stderr what the model could not read.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/encoding.h"
#include "least_output.h"
#include "testing/vt_screen.h"

namespace {

void appendUtf8(char32_t ch, std::string* out) {
  if (ch < 0x80) {
    *out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out += static_cast<char>(0xC0 | ch >> 6);
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    *out += static_cast<char>(0xE0 | ch >> 12);
    *out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | ch >> 18);
    *out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string screenText(const VtScreen& vt) {
  std::string out;
  for (int y = 1; y <= vt.rows; ++y) {
    for (int x = 1; x <= vt.columns; ++x)
      if (char32_t ch = vtCell(vt, y, x).ch; ch != 0) appendUtf8(ch, &out);
    out += '\n';
  }
  return out;
}

bool readLine(std::string* line) {
  line->clear();
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') return true;
    *line += static_cast<char>(c);
  }
  return !line->empty();
}

}  // namespace

int main() {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // the widths of wide characters
  Encoding utf8;
  std::string err;
  if (!openEncoding("UTF-8", &utf8, &err)) {
    std::fprintf(stderr, "vt_replay: no UTF-8 converter\n");
    return 1;
  }
  VtScreen screen, marked;
  startVtScreen(&screen, &utf8);
  screen.wholeXterm = true;
  marked = screen;
  std::string line, bytes;
  while (readLine(&line)) {
    if (line.rfind("feed ", 0) == 0) {
      bytes.resize(std::strtoul(line.c_str() + 5, nullptr, 10));
      if (std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) break;
      feedVt(screen, bytes);
    } else if (line == "mark") {
      marked = screen;
    } else if (line == "text") {
      std::fputs(screenText(screen).c_str(), stdout);
      std::fflush(stdout);
    } else if (line == "least") {
      std::printf("%d\n", leastOutput(marked, screen));
      std::fflush(stdout);
    } else {
      std::fprintf(stderr, "vt_replay: no such request: %s\n", line.c_str());
      return 2;
    }
  }
  for (const std::string& fault : screen.faults)
    std::fprintf(stderr, "vt_replay: the terminal model could not read %s\n", fault.c_str());
  return 0;
}
