/*
 * Runs the program from a shell in a tmux pane and reads back what it left there. start composes
 * one shell line that prepares, runs the program, then writes its exit status and terminal modes
 * to files in dir_ before printing a prompt. The waiting methods watch the pane's text, while
 * exitStatus, secondsUntilEnd and expectTerminalRestored rely on those files. tmux_ and setup_
 * describe the latest start, and TearDown needs them to stop it. The free functions quote shell
 * words, compile locales and terminal descriptions, and search captures.
 */
#include "testing/program_pane.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

// Gives an empty text instead of throwing, since a process may end, or deny access to its links,
// while programPid looks through /proc.
std::string linkTarget(const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  return error ? std::string() : target.string();
}

}  // namespace

PaneSetup paneOfSize(int width, int height) {
  PaneSetup setup;
  setup.width = width;
  setup.height = height;
  return setup;
}

void ProgramPaneTest::SetUp() {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  // mkdtemp replaces the X's in place, so the pattern must be a writable string. dir_ is set only
  // after that succeeds; a skipped test leaves it empty, which TearDown checks before removing
  // anything.
  std::string pattern = (std::filesystem::temp_directory_path() / "klavo-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ProgramPaneTest::TearDown() {
  // GNU screen's session would outlive the pane: it detaches when its terminal goes away.
  if (setup_.gnuScreen) {
    std::string quit =
        "SCREENDIR=" + shellWord(path("screens")) + " screen -S klavo -X quit >/dev/null 2>&1";
    (void)!std::system(quit.c_str());  // a session already gone is what the quit is for
  }
  // The tmux servers stop before the directory goes, because the shells in their panes still work
  // with files in it.
  stopTmux(tmux_);
  for (Tmux& tmux : earlier_) stopTmux(tmux);
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void ProgramPaneTest::start(const std::string& args, const PaneSetup& setup) {
  // A program of an earlier pane may be meant to run on (holding a lock); it stops at the end.
  if (tmux_.running) earlier_.push_back(tmux_);
  // Kept for later calls: TearDown must know whether a GNU screen session needs quitting, and
  // expectTerminalRestored which checks apply.
  setup_ = setup;
  // Without the exit, a failed cd would run the program in the wrong directory.
  std::string command = "cd " + shellWord(setup.workDir) + " || exit; ";
  // The shell holds the program back until .recording exists. That file is written below only
  // after recordOutput has been called, so output.raw does not miss the program's first bytes.
  if (setup.recordOutput)
    command += "until [ -e " + shellWord(path(".recording")) + " ]; do sleep 0.01; done; ";
  if (!setup.before.empty()) command += setup.before + "; ";
  std::string program = setup.program.empty() ? std::string(KLAVO_BINARY) : setup.program;
  // prefix and args go in unquoted, so that the shell splits them into words; only paths are
  // quoted. The order matters: $? must be saved before another command replaces it, and the prompt
  // comes last, so seeing it means both files are written. The sleep then keeps the pane open for
  // captures.
  command += setup.prefix + " " + shellWord(program) + " " + args + " 2>" +
             shellWord(path("stderr")) + "; echo $? >" + shellWord(path("exit.status")) +
             "; stty -a >" + shellWord(path("stty.after")) + "; printf 'PROMPT$ '; exec sleep 600";
  if (setup.gnuScreen) {
    // Its own socket directory, and no user's settings over the system's.
    std::string sockets = path("screens");
    // GNU screen refuses a socket directory that others may enter, hence 0700.
    mkdir(sockets.c_str(), 0700);
    // The whole line so far becomes one argument of sh -c. Paths already quoted in it are quoted a
    // second time, which shellWord allows for.
    command = "SCREENDIR=" + shellWord(sockets) +
              " SCREENRC=/dev/null exec screen -q -S klavo sh -c " + shellWord(command);
  }
  ASSERT_TRUE(startTmux(tmux_, dir_, command, setup.width, setup.height, setup.tmux));
  if (setup.recordOutput) {
    recordOutput(tmux_, path("output.raw"));
    writeFile(".recording", "");
  }
}

void ProgramPaneTest::startGame(const std::string& args, const PaneSetup& setup) {
  start(args, setup);
  ASSERT_TRUE(waitForPane(tmux_, "GO !!!!")) << capturePane(tmux_);
}

void ProgramPaneTest::startTyping(const std::string& args, const PaneSetup& setup) {
  start(args, setup);
  waitForTyping();
}

// Both waits are needed: the text is also absent before the signal appears, so waiting for its
// absence alone could return too early.
void ProgramPaneTest::waitForTyping() {
  ASSERT_TRUE(waitForPane(tmux_, "GO !!!!")) << capturePane(tmux_);
  ASSERT_TRUE(waitForPaneWithout(tmux_, "GO !!!!")) << capturePane(tmux_);
}

void ProgramPaneTest::enterName(const std::string& name) {
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, name);
  sendKeys(tmux_, {"Enter"});
  ASSERT_TRUE(waitForPane(tmux_, "OK? (Y/N)")) << capturePane(tmux_);
}

// Returns right after typing the answer; a test that reads the ranking has to wait for it.
void ProgramPaneTest::endGameAndDecline() {
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
}

// The prompt is printed after exit.status is written, so the file is complete when it is read
// here.
int ProgramPaneTest::exitStatus() {
  if (!waitForPane(tmux_, "PROMPT$")) return -1;
  return std::atoi(fileText("exit.status").c_str());
}

// Polls for the file every 5 ms instead of capturing the pane, which keeps the measured time close
// to the real end. The minute counts from since, not from the call: with since 50 seconds ago, 10
// remain. A timeout shows only as a result of 60 or more.
double ProgramPaneTest::secondsUntilEnd(std::chrono::steady_clock::time_point since) {
  while (!std::filesystem::exists(path("exit.status")) &&
         std::chrono::steady_clock::now() - since < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ProgramPaneTest::expectTerminalRestored() {
  // stty writes a mode that is off with a minus, as in "-echo". Requiring white space on both
  // sides keeps that, and longer names such as "echoe", from matching "echo"; the added blank lets
  // the first word match too.
  std::string modes = " " + fileText("stty.after");
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(std::regex_search(modes, std::regex(std::string("\\s") + mode + "\\s")))
        << mode << " is off: " << modes;
  // In GNU screen the pane's modes are screen's own.
  if (setup_.gnuScreen) return;
  EXPECT_EQ(paneValue(tmux_, "#{alternate_on}"), "0");
  EXPECT_EQ(paneValue(tmux_, "#{keypad_cursor_flag}"), "0");
  EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "1");
}

// Tests running at the same time share one binary, so the executable alone does not identify the
// process; its working directory must also be dir_ or lie below it. The path is made canonical
// because the exe link in /proc names the resolved file. A different setup.program is not found.
int ProgramPaneTest::programPid() {
  std::string program = std::filesystem::canonical(KLAVO_BINARY).string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    // Entries of /proc named by digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (linkTarget(entry.path() / "exe") != program) continue;
    std::string cwd = linkTarget(entry.path() / "cwd");
    // The added slash keeps a sibling whose name merely begins the same from matching: /tmp/ab is
    // not below /tmp/a.
    if (cwd == dir_ || cwd.rfind(dir_ + "/", 0) == 0) return std::atoi(name.c_str());
  }
  return 0;
}

std::string ProgramPaneTest::fileText(const std::string& name) const {
  return readFileBytes(path(name));
}

void ProgramPaneTest::writeFile(const std::string& name, const std::string& bytes) const {
  writeFileBytes(path(name), bytes);
}

bool commandInstalled(const std::string& name) {
  return std::system(("command -v " + shellWord(name) + " >/dev/null 2>&1").c_str()) == 0;
}

bool compileLocale(const std::string& dir, const std::string& input, const std::string& charmap,
                   const std::string& name, std::string* why) {
  if (!commandInstalled("localedef")) {
    *why = "localedef is not installed";
    return false;
  }
  // Forced: a character set that is not ASCII's superset, such as Shift-JIS, only warns.
  std::string command = "localedef -c -i " + shellWord(input) + " -f " + shellWord(charmap) + " " +
                        shellWord(dir + "/" + name) + " >/dev/null 2>&1";
  (void)!std::system(command.c_str());  // its warnings give a failing status; the file tells
  // The slash in the output path makes localedef write a directory of files instead of adding to
  // the system's locale archive, so LC_CTYPE can be looked for there.
  if (!std::filesystem::exists(dir + "/" + name + "/LC_CTYPE")) {
    *why = "the locale " + name + " cannot be compiled here";
    return false;
  }
  return true;
}

bool compileTerminfo(const std::string& dir, const std::string& source, std::string* why) {
  if (!commandInstalled("tic")) {
    *why = "tic is not installed";
    return false;
  }
  std::string file = dir + "/terminfo.src";
  writeFileBytes(file, source);
  // With -x, tic keeps capabilities outside the standard set instead of dropping them.
  std::string command =
      "tic -x -o " + shellWord(dir + "/terminfo") + " " + shellWord(file) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    *why = "tic refused the description";
    return false;
  }
  return true;
}

// Walks the bytes once, keeping printable ones and those from 0x80 up, so multibyte characters
// survive. For ESC [ 1 m A ESC ( B CR the result is "A".
std::string printedText(const std::string& output) {
  std::string text;
  for (size_t at = 0; at < output.size(); ++at) {
    unsigned char byte = output[at];
    if (byte == 0x1b && at + 1 < output.size() && output[at + 1] == '[') {
      // Skips parameters up to the final byte, 0x40 to 0x7e; the loop's own step then passes that
      // byte.
      at += 2;
      while (at < output.size() && (output[at] < 0x40 || output[at] > 0x7e)) ++at;
    } else if (byte == 0x1b) {
      while (at + 1 < output.size() && output[at + 1] >= 0x20 && output[at + 1] <= 0x2f) ++at;
      // Lands on the final byte after any intermediates, such as the B of ESC ( B.
      ++at;
    } else if (byte >= 0x20 && byte != 0x7f) {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

// Nothing is special to the shell between single quotes except the quote itself, so each one
// closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Blank lines are kept, so an index here is the row in the capture; a final line end adds no empty
// line.
std::vector<std::string> captureLines(const std::string& capture) {
  std::vector<std::string> lines;
  std::istringstream in(capture);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string lineWith(const std::string& capture, const std::string& text) {
  int row = rowOf(capture, text);
  return row < 0 ? std::string() : captureLines(capture)[row];
}

// A negative from counts as 0, and one past the last line gives -1.
int rowOf(const std::string& capture, const std::string& text, int from) {
  std::vector<std::string> lines = captureLines(capture);
  for (int row = from < 0 ? 0 : from; row < static_cast<int>(lines.size()); ++row)
    if (lines[row].find(text) != std::string::npos) return row;
  return -1;
}

// A line that holds the text twice counts once.
int linesWith(const std::string& capture, const std::string& text) {
  int count = 0;
  for (const std::string& line : captureLines(capture))
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// games must fit in 16 bits. Three games give 30 hits; fields not named here keep TestRecord's
// defaults.
std::string playerBytes(const std::string& name, int games) {
  return recordBytes({.name = name,
                      .gamesPlayed = static_cast<int16_t>(games),
                      .totalHits = games * 10,
                      .lastScore = 42});
}
