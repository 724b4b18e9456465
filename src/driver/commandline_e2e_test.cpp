// The real program's command line: the usage, the version and an unknown option through a pipe,
// with no terminal and no file touched, and an unknown option in a real terminal that it leaves
// alone; names the game cannot use refused the same way; and a name given on the command line
// stored as the same name typed at the prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_pane.h"
#include "testing/tmux.h"

namespace {

struct Outcome {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(fd);
  return text;
}

// Runs the program in dir with arguments and environment, standard input from /dev/null and
// standard output and error into pipes, in a session of its own: no terminal anywhere.
Outcome runKlavo(const std::string& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment) {
  int out[2], err[2];
  Outcome run;
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<std::string> argv = {KLAVO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> rawArgv, rawEnvironment;
    for (std::string& arg : argv) rawArgv.push_back(arg.data());
    rawArgv.push_back(nullptr);
    std::vector<std::string> env = environment;
    env.push_back("PATH=/usr/bin:/bin");
    for (std::string& entry : env) rawEnvironment.push_back(entry.data());
    rawEnvironment.push_back(nullptr);
    execve(KLAVO_BINARY, rawArgv.data(), rawEnvironment.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  run.out = readAll(out[0]);
  run.err = readAll(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool emptyDirectory(const std::string& dir) {
  return std::filesystem::is_empty(dir);
}

class CommandLineEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/klavo-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    stopTmux(tmux_);
    std::filesystem::remove_all(dir_);
    if (!localeDir_.empty()) std::filesystem::remove_all(localeDir_);
  }

  // A ja_JP.EUC-JP locale of the test's own, as a system seldom has it installed; false when
  // localedef cannot make one.
  bool makeEucJpLocale() {
    char pattern[] = "/tmp/klavo-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    localeDir_ = pattern;
    std::string command =
        "localedef -c -i ja_JP -f EUC-JP '" + localeDir_ + "/ja_JP.EUC-JP' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return false;
    return std::filesystem::exists(localeDir_ + "/ja_JP.EUC-JP");
  }

  Outcome run(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8") {
    std::vector<std::string> environment = {"LC_ALL=" + locale, "TERM=xterm"};
    if (!localeDir_.empty()) environment.push_back("LOCPATH=" + localeDir_);
    return runKlavo(dir_, args, environment);
  }

  // In tmux, the registry's first 8 bytes once a game has begun for the name, then Ctrl-C.
  std::string storedName(const std::string& command, const std::string& typed) {
    std::string line = "'" + std::string(KLAVO_BINARY) + "' " + command + "; exec sleep 600";
    if (!startTmux(tmux_, dir_, line, 80, 25)) return "no tmux";
    if (!typed.empty()) {
      if (!waitForPane(tmux_, "Your Name? (or[CR])")) return "no prompt";
      typeText(tmux_, typed);
      sendKeys(tmux_, {"Enter"});
      if (!waitForPane(tmux_, "OK? (Y/N)")) return "no question";
      typeText(tmux_, "y");
    }
    if (!waitForPane(tmux_, "READY !")) return "no game: " + capturePane(tmux_);
    sendKeys(tmux_, {"C-c"});
    if (!waitForPane(tmux_, "*Break*")) return "no break";
    stopTmux(tmux_);
    std::string registry = fileBytes(dir_ + "/klavo.who");
    std::filesystem::remove(dir_ + "/klavo.who");
    return registry.substr(0, 8);
  }

  std::string localeDir_;
  std::string dir_;
  Tmux tmux_;
};

TEST_F(CommandLineEndToEndTest, UsageAndVersionNeedNoTerminalAndTouchNoFile) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: klavo [NAME] [-NT]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run({"-h"}).out, help.out);
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "klavo (KLAVOR-STADIA) 1.40\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(emptyDirectory(dir_));

  EXPECT_EQ(run({"--help", "taro"}).out, help.out);

  // A first word that is a name or the switch: a game, so the program wants its terminal.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"taro", "--help"}, {"-ntTARO"}, {"-NT", "-x"}}) {
    Outcome game = run(args);
    EXPECT_EQ(game.status, 1) << args[0];
    EXPECT_NE(game.err.find("needs a terminal"), std::string::npos) << game.err;
    EXPECT_EQ(game.out, "");
  }
  EXPECT_TRUE(emptyDirectory(dir_));
}

TEST_F(CommandLineEndToEndTest, AnUnknownOptionIsRefusedWithStatusTwoAndNoFile) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-help"}, {"--HELP"}, {"-H"}, {"-x", "taro"}, {"--", "-bob"}}) {
    Outcome refused = run(args);
    EXPECT_EQ(refused.status, 2) << args[0];
    EXPECT_EQ(refused.err, "klavo: unrecognized option '" + args[0] +
                               "'\nUsage: klavo [NAME] [-NT]\n"
                               "       klavo --ranking\n"
                               "       klavo --help | -h | --version\n"
                               "Try 'klavo --help' for more information.\n");
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_TRUE(emptyDirectory(dir_));
}

// In a real terminal, as a player types it: the shell's terminal is left as it was.
class CommandLinePaneTest : public ProgramPaneTest {};

TEST_F(CommandLinePaneTest, AnUnknownOptionLeavesTheTerminalAlone) {
  PaneSetup setup;
  setup.recordOutput = true;
  setup.before = "stty -a >" + shellWord(path("stty.before"));
  start("-help", setup);
  ASSERT_EQ(exitStatus(), 2) << capturePane(tmux_);
  EXPECT_EQ(fileText("stderr").rfind("klavo: unrecognized option '-help'\n", 0), 0u);
  EXPECT_EQ(fileText("stty.after"), fileText("stty.before"));
  // Not a byte of the program's: only the shell's prompt reached the terminal, once tmux has
  // passed on what it showed.
  auto shown = std::chrono::steady_clock::now();
  while (output().find("PROMPT$ ") == std::string::npos &&
         std::chrono::steady_clock::now() - shown < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(output(), "PROMPT$ ");
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().rfind("klavo", 0), 0u) << entry.path();
}

TEST_F(CommandLineEndToEndTest, NamesTheGameCannotStoreAreRefusedWithStatusTwo) {
  struct Case {
    std::string name;
    std::string locale;
    const char* message;
  } cases[] = {
      {"ren\xc3\xa9", "C.UTF-8",
       "klavo: \xc3\xa9 cannot be part of a player's name.\nA name may hold the letters A to Z"},
      {"taro\n", "C.UTF-8", "holds a line break.\nA name may hold the letters A to Z"},
      {"ta\x1fro", "C.UTF-8", "holds Ctrl-_."},
      {"\xa3\xf4\xa3\xe1", "C.UTF-8", "byte 0xA3 of the command line is no letter in UTF-8"},
      {"\xc3\xa9", "C", "byte 0xC3 of the command line is no letter in ASCII"},
      {"\xc3\xa9", "xx_XX.UTF-8", "the locale that LANG or LC_ALL names is not installed"},
  };
  for (const Case& c : cases) {
    Outcome refused = run({c.name}, c.locale);
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(c.name);
    EXPECT_EQ(refused.err.rfind("klavo: ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
  }
  EXPECT_TRUE(emptyDirectory(dir_));
}

TEST_F(CommandLineEndToEndTest, ArgumentsAreReadInTheLocalesEncoding) {
  if (!makeEucJpLocale()) GTEST_SKIP() << "localedef cannot make ja_JP.EUC-JP here";
  // Full-width "ta" in EUC-JP: no UTF-8, but good EUC-JP, so only the missing terminal stops it.
  Outcome euc = run({"\xa3\xf4\xa3\xe1"}, "ja_JP.EUC-JP");
  EXPECT_EQ(euc.status, 1) << euc.err;
  EXPECT_NE(euc.err.find("needs a terminal"), std::string::npos) << euc.err;
  // EUC-JP's e-acute, which Shift-JIS lacks.
  Outcome acute = run({"\x8f\xab\xb1"}, "ja_JP.EUC-JP");
  EXPECT_EQ(acute.status, 2) << acute.err;
  EXPECT_NE(acute.err.find("\x8f\xab\xb1 cannot be part of a player's name."), std::string::npos)
      << acute.err;
  EXPECT_TRUE(emptyDirectory(dir_));
}

TEST_F(CommandLineEndToEndTest, CommandLineNameIsStoredAsTheTypedOne) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  // Full-width TARO, upper-cased, with the katakana ta cut off at the eighth byte.
  const std::string expected = "\x82\x73\x82\x60\x82\x71\x82\x6e";
  EXPECT_EQ(storedName("'ｔａｒｏタ'", ""), expected);
  EXPECT_EQ(storedName("", "ｔａｒｏタ"), expected);
}

}  // namespace
