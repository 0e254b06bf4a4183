#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "internal/table_memory.h"
#include "support/reference_loader.h"
#include "support/support.h"

namespace {

using koridok::test::Quote;
using koridok::test::ReadAll;
using koridok::test::TempDir;

struct Outcome {
  std::string out;
  std::string err;
  std::string merged;  // standard output and standard error sent to one file
  int status = -1;
};

// The emulator that a cross build runs its programs in, such as "qemu-aarch64-static -L
// /usr/aarch64-linux-gnu"; empty for a native build.
const std::string launcher = KORIDOK_LAUNCHER;

// The program under test: this build's, through its emulator if any, or the command in
// KORIDOK_PROGRAM, such as "wine build/windows/koridok.exe".
std::string Program() {
  const char* program = std::getenv("KORIDOK_PROGRAM");
  if (program != nullptr) return program;
  return (launcher.empty() ? "" : launcher + " ") + "'" KORIDOK_EXE "'";
}

// An address-space limit leaves an emulator no room of its own, so such a test cannot run in one.
#define SKIP_UNDER_AN_EMULATOR()                                                                  \
  if (!launcher.empty()) {                                                                        \
    GTEST_SKIP() << "an address-space limit does not leave " << launcher << " the room it needs"; \
  }

// Lines end in CR LF on a platform whose standard streams are in text mode: Windows, when
// KORIDOK_LINE_END is "crlf". Expected texts are written with LF alone and converted here.
std::string Lines(const std::string& text) {
  const char* line_end = std::getenv("KORIDOK_LINE_END");
  if (line_end == nullptr || std::string(line_end) != "crlf") return text;
  std::string converted;
  for (const char c : text) converted += c == '\n' ? "\r\n" : std::string(1, c);
  return converted;
}

// How a process ended, from what wait reports, as a shell shows it: the exit status, or 128 and
// the signal's number.
int AsTheShellShows(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Shell(const std::string& command) { return AsTheShellShows(std::system(command.c_str())); }

// Runs the program in `dir` with `typed` on standard input, once with its two output streams
// apart and once with both in one file.
Outcome RunProgram(const TempDir& dir, const std::string& typed, const std::string& args = "",
                   const std::string& before = "") {
  dir.Write("typed", typed);
  const std::string run =
      "cd '" + dir.path().string() + "' && " + before + Program() + " " + args + " < typed";
  Outcome o;
  o.status = Shell("(" + run + " > out 2> err)");
  o.out = ReadAll(dir.path() / "out");
  o.err = ReadAll(dir.path() / "err");
  const int merged_status = Shell("(" + run + " > merged 2>&1)");
  o.merged = ReadAll(dir.path() / "merged");
  EXPECT_EQ(merged_status, o.status) << "exit status changed when the streams were merged";
  return o;
}

const std::string prompt = "Kerem a fajlneveket: \n";
const std::string faulty = "Hibas vagy nem letezo fajl! \n";
const std::string empty = "Ures fajl! \n";

const std::pair<const char*, const char*> fixtures[] = {
    {"a.txt", "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n"},
    {"b.txt", "3 4\r\n95 95 91 87\r\n80 85 99 100\r\n91 92 93 94\r\n"},
    {"slow.txt", "2 2\n90 91\n100 95\n"},
    {"slow3.txt", "2 3\n95 95 95\n95 95 95\n"},
    {"short.txt", "2 3\n80\n80 80 95\n"},
    {"word.txt", "abc\n"},
    {"header-only.txt", "3 4"},
    {"empty.txt", ""},
    {"blank-first.txt", "\n1 1\n5\n"},
    {"negative.txt", "-1 3\n"},
    {"huge.txt", "1000000 1000000\n"},
    {"two-billion.txt", "2147483647 0\n"},
    // The smallest row beyond the limit: refused by the limit, though the memory could hold it.
    {"just-over.txt", "1 1073741815\n"},
    // One racer beyond the limit, at 56 bytes a racer: refused on 32-bit systems too, where the
    // table would take half as much.
    {"tall-over.txt", "76695845 1\n"},
    // Above the 64 MiB from which the program tunes the allocator.
    {"large.txt", "100000 170\n"},
    {"k\xC3\xB6r.txt", "2 2\n95 95\n80 95\n"},  // kör.txt, the name in UTF-8
    {"z", "2 2\n95 95\n80 95\n"},               // a name of one byte
    // idő.txt, with a letter that the ANSI code page of Western Europe lacks
    {"id\xC5\x91.txt", "2 2\n95 95\n80 95\n"},
};

// A relative name of 311 characters, beyond the 260 of Windows' old limit.
const std::string long_name =
    std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f') + "-long.txt";

void WriteFixtures(const TempDir& dir) {
  for (const auto& [name, content] : fixtures) dir.Write(name, content);
  // Saved as UTF-16, as Notepad, PowerShell and spreadsheets on Windows save text.
  using koridok::Encoding;
  using koridok::test::Encode;
  dir.Write("le.txt", Encode(fixtures[1].second, Encoding::utf16le));
  dir.Write("be.txt", Encode(fixtures[1].second, Encoding::utf16be));
  dir.Write("mark.txt", "\xFF\xFE");
  // Racer 1's lap is 80 and fast, unless the odd last byte, a digit, were taken as text.
  dir.Write("odd.txt", Encode("2 1\n95\n80", Encoding::utf16le) + "7");
  // Racer 1's lap is 8, then a code unit whose low byte is the digit 0: U+0130.
  dir.Write("unit.txt", Encode("2 1\n95\n8", Encoding::utf16le) + "\x30\x01" +
                            Encode("0\n", Encoding::utf16le).substr(2));
  std::filesystem::create_directories(dir.path() / long_name.substr(0, long_name.rfind('/')));
  dir.Write(long_name, "2 2\n95 95\n80 95\n");
}

TEST(EndToEnd, DialogueStreamsAndExitStatus) {
  const struct {
    const char* name;
    std::string typed;
    std::string out;  // after the prompt
    std::string err;
    std::string merged;  // after the prompt
    std::string args = "";
  } cases[] = {
      {"one file", "a.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n"},
      {"Windows line ends", "b.txt\n", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"a missing file is skipped", "a.txt missing.txt b.txt\n", "Eredmeny: 0\nEredmeny: 1\n",
       faulty, "Eredmeny: 0\n" + faulty + "Eredmeny: 1\n"},
      {"repeated names", "a.txt b.txt a.txt\n", "Eredmeny: 0\nEredmeny: 1\nEredmeny: 0\n", "",
       "Eredmeny: 0\nEredmeny: 1\nEredmeny: 0\n"},
      {"blanks and tabs around names", " \t a.txt \t  b.txt  \n", "Eredmeny: 0\nEredmeny: 1\n", "",
       "Eredmeny: 0\nEredmeny: 1\n"},
      {"empty line", "\n", "", "", ""},
      {"line of blanks", "  \t \n", "", "", ""},
      {"no input at all", "", "", "", ""},
      {"input ends without a line end", "b.txt", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"a name of one byte", "z\n", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"a name of one byte without a line end", "z", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"a Windows line end after the names", "b.txt\r\n", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"later lines are never read", "a.txt\nb.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n"},
      {"no fast lap", "slow.txt word.txt\n", "Nem volt\nNem volt\n", "", "Nem volt\nNem volt\n"},
      {"header without racer lines", "header-only.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n"},
      {"refused files", "empty.txt blank-first.txt missing.txt . negative.txt a.txt\n",
       "Eredmeny: 0\n", empty + empty + faulty + faulty + faulty,
       empty + empty + faulty + faulty + faulty + "Eredmeny: 0\n"},
      {"counts beyond the table limit", "huge.txt two-billion.txt just-over.txt a.txt\n",
       "Eredmeny: 0\n", faulty + faulty + faulty, faulty + faulty + faulty + "Eredmeny: 0\n"},
      {"the same limit on every platform", "a.txt tall-over.txt a.txt\n",
       "Eredmeny: 0\nEredmeny: 0\n", faulty, "Eredmeny: 0\n" + faulty + "Eredmeny: 0\n"},
      {"quotes belong to the name", "\"a.txt\"\n", "", faulty, faulty},
      {"new cells of a short line are 0", "short.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n"},
      {"a short line keeps the previous file's cells", "slow3.txt short.txt\n",
       "Nem volt\nEredmeny: 1\n", "", "Nem volt\nEredmeny: 1\n"},
      {"arguments are ignored", "a.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n", "b.txt --help"},
      {"a large table", "large.txt\n", "Eredmeny: 0\n", "", "Eredmeny: 0\n"},
      {"a name with an accent", "k\xC3\xB6r.txt a.txt\n", "Eredmeny: 1\nEredmeny: 0\n", "",
       "Eredmeny: 1\nEredmeny: 0\n"},
      {"a long name", long_name + " a.txt\n", "Eredmeny: 1\nEredmeny: 0\n", "",
       "Eredmeny: 1\nEredmeny: 0\n"},
      {"UTF-16 in both byte orders", "le.txt be.txt\n", "Eredmeny: 1\nEredmeny: 1\n", "",
       "Eredmeny: 1\nEredmeny: 1\n"},
      {"UTF-16: a mark alone is an empty file", "mark.txt a.txt\n", "Eredmeny: 0\n", empty,
       empty + "Eredmeny: 0\n"},
      {"UTF-16: an odd last byte is no digit", "odd.txt\n", "Eredmeny: 1\n", "", "Eredmeny: 1\n"},
      {"UTF-16: a code unit above 127 ends a number", "unit.txt\n", "Eredmeny: 1\n", "",
       "Eredmeny: 1\n"},
  };
  const TempDir dir;
  WriteFixtures(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": typed " + Quote(c.typed));
    const Outcome o = RunProgram(dir, c.typed, c.args);
    EXPECT_EQ(Quote(o.out), Quote(Lines(prompt + c.out)));
    EXPECT_EQ(Quote(o.err), Quote(Lines(c.err)));
    EXPECT_EQ(Quote(o.merged), Quote(Lines(prompt + c.merged)));
    EXPECT_EQ(o.status, 0);
  }
}

TEST(EndToEnd, RefusesATableBeyondTheAddressSpace) {
  // A billion lap times of one racer: within the table limit, beyond what a row can hold in a
  // 32-bit process. Refused, and the batch goes on.
  if (std::vector<int>().max_size() >= 1000000000u) {
    GTEST_SKIP() << "a row of this build holds a billion cells";
  }
  const TempDir dir;
  WriteFixtures(dir);
  dir.Write("billion.txt", "1 1000000000\n");
  const Outcome o = RunProgram(dir, "billion.txt a.txt\n");
  EXPECT_EQ(Quote(o.out), Quote(prompt + "Eredmeny: 0\n"));
  EXPECT_EQ(Quote(o.err), Quote(faulty));
  EXPECT_EQ(o.status, 0);
}

// Reads what `fd` delivers, each part within `seconds`, for as long as `more` says of what came,
// or until it ended.
template <class More>
std::string ReadWhile(int fd, int seconds, More more) {
  std::string got;
  char buf[256];
  while (more(got)) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, seconds * 1000) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
  }
  return got;
}

// Reads what `fd` delivers within `seconds`, until `want` bytes came or it ended.
std::string ReadFor(int fd, std::size_t want, int seconds) {
  return ReadWhile(fd, seconds, [want](const std::string& got) { return got.size() < want; });
}

// Starts `command` in a shell with SIGPIPE's default action and, where `out`, `in` and `err` are
// not -1, with them as its standard output, input and error; returns its process.
pid_t StartShell(const std::string& command, int out = -1, int in = -1, int err = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(EndToEnd, EachResultIsSeenBeforeTheNextFileIsOpened) {
  // The second name is a FIFO, whose opening waits for a writer: the first result must be out on
  // the pipe by then, so that whoever reads the results sees each one as soon as it is known.
  const TempDir dir;
  WriteFixtures(dir);
  const std::string fifo = (dir.path() / "live.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.Write("typed", "a.txt live.txt\n");
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid =
      StartShell("cd '" + dir.path().string() + "' && exec " + Program() + " < typed", out[1]);
  close(out[1]);
  const std::string first = prompt + "Eredmeny: 0\n";
  EXPECT_EQ(Quote(ReadFor(out[0], first.size(), 30)), Quote(first));
  // Now the second file comes, whatever the first read showed, so that the program can end.
  {
    std::ofstream writer(fifo, std::ios::binary);
    writer << "2 2\n95 95\n80 95\n";
  }
  EXPECT_EQ(Quote(ReadFor(out[0], 100, 30)), Quote("Eredmeny: 1\n"));
  close(out[0]);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The process's exit status, or 128 and the signal's number when a signal ended it, as a shell
// shows it.
int Reap(pid_t pid) {
  int status = -1;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return AsTheShellShows(status);
}

TEST(EndToEnd, ThePromptShowsBeforeTheProgramWaits) {
  // Standard input stays open with nothing typed: the prompt must be on the pipe all the same.
  const TempDir dir;
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = StartShell("exec " + Program(), out[1], in[0]);
  close(out[1]);
  close(in[0]);
  EXPECT_EQ(Quote(ReadFor(out[0], prompt.size(), 30)), Quote(prompt));
  close(in[1]);
  EXPECT_EQ(Quote(ReadFor(out[0], 100, 30)), Quote(""));
  close(out[0]);
  EXPECT_EQ(Reap(pid), 0);
}

// The characters a terminal shows of `text`, without the blanks and line ends: a console may draw
// them with control sequences, as Wine's does, a blank as a move of the cursor.
std::string Shown(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == ']') {
      while (i < text.size() && text[i] != '\a') ++i;
    } else if (c != ' ' && c != '\r' && c != '\n') {
      shown += c;
    }
  }
  return shown;
}

// Whether a terminal that got `text` shows `line`.
bool Shows(const std::string& text, const std::string& line) {
  return Shown(text).find(Shown(line)) != std::string::npos;
}

// Reads what `fd` delivers within `seconds`, until a terminal would show `line` or it ended.
std::string ReadUntil(int fd, const std::string& line, int seconds) {
  return ReadWhile(fd, seconds, [&line](const std::string& got) { return !Shows(got, line); });
}

// Whether `pid` is still running after `seconds`; if not, `status` gets how it ended.
bool StillRunning(pid_t pid, int seconds, int& status) {
  for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      status = AsTheShellShows(raw);
      return false;
    }
    usleep(100000);
  }
  return true;
}

// Runs `command` in `dir` on a terminal of its own, in a session of its own, as a window that a
// double-click opens gives it; returns its process and the terminal's other side in `terminal`.
pid_t StartOnATerminal(const TempDir& dir, const std::string& command, int& terminal) {
  terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return -1;
  const std::string side = ptsname(terminal);
  const std::string run = "cd '" + dir.path().string() + "' && exec " + command;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // A terminal that sends what is typed in UTF-8, as a console window hands over any character.
    setenv("LC_ALL", "C.UTF-8", 1);
    const int own = open(side.c_str(), O_RDWR);
    // Keys arrive as typed, Enter as a carriage return, as a console window hands them over.
    termios raw{};
    tcgetattr(own, &raw);
    cfmakeraw(&raw);
    tcsetattr(own, TCSANOW, &raw);
    dup2(own, STDIN_FILENO);
    dup2(own, STDOUT_FILENO);
    dup2(own, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", run.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Whether the file at `path` holds `text` within `seconds`.
bool WaitForFile(const std::filesystem::path& path, const std::string& text, int seconds) {
  for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
    if (ReadAll(path).find(text) != std::string::npos) return true;
    usleep(100000);
  }
  return false;
}

TEST(EndToEnd, AWindowOfItsOwnStaysUntilEnter) {
  // On Windows the console that a double-click opens closes with the program, so the program
  // waits for Enter after the last result; a shell's console stays, and so does everything outside
  // Windows, where the dialogue ends at once. Windows gives a program on a terminal of its own a
  // console of its own, and one started by cmd shares cmd's. An Enter typed ahead with the names
  // is no answer to the question that comes after the results; with its output in a file nobody
  // would see the question, so the program does not wait. Names are typed in the console's own
  // characters, and one with an accent opens the file of that name.
  const bool windows = Lines("\n") == "\r\n";
  const char* in_cmd = std::getenv("KORIDOK_PROGRAM_IN_CMD");
  const std::string wait = "A kilepeshez nyomja meg az Entert! ";
  // Enter is a carriage return to a Windows console; the C library on a raw terminal reads up to
  // a line feed.
  const std::string enter = windows ? "\r" : "\n";
  const struct {
    const char* name;
    std::string command;
    std::string typed;
    std::string result;
    bool waits;
    bool to_file = false;  // standard output goes to the file "out"
  } cases[] = {
      {"on a terminal of its own", Program(), "a.txt" + enter, "Eredmeny: 0", windows},
      {"Enter typed ahead", Program(), "a.txt" + enter + enter, "Eredmeny: 0", windows},
      {"a name with an accent", Program(), "id\xC5\x91.txt" + enter, "Eredmeny: 1", windows},
      {"output to a file", Program() + " > out", "a.txt" + enter, "Eredmeny: 0", false, true},
      {"started by cmd", in_cmd != nullptr ? in_cmd : "", "a.txt" + enter, "Eredmeny: 0", false},
  };
  const TempDir dir;
  WriteFixtures(dir);
  for (const auto& c : cases) {
    if (c.command.empty()) continue;
    SCOPED_TRACE(std::string(c.name) + ": typed " + Quote(c.typed));
    std::filesystem::remove(dir.path() / "out");
    int terminal = -1;
    const pid_t pid = StartOnATerminal(dir, c.command, terminal);
    ASSERT_GT(pid, 0);
    std::string shown;
    if (c.to_file) {
      ASSERT_TRUE(WaitForFile(dir.path() / "out", prompt.substr(0, prompt.size() - 1), 60));
    } else {
      shown = ReadUntil(terminal, "Kerem a fajlneveket: ", 60);
    }
    ASSERT_EQ(write(terminal, c.typed.data(), c.typed.size()), ssize_t(c.typed.size()));
    int status = -1;
    if (c.waits) {
      shown += ReadUntil(terminal, wait, 60);
      EXPECT_TRUE(Shows(shown, c.result)) << Quote(shown);
      EXPECT_TRUE(Shows(shown, wait)) << Quote(shown);
      EXPECT_TRUE(StillRunning(pid, 2, status)) << "ended without Enter, status " << status;
      ASSERT_EQ(write(terminal, enter.data(), enter.size()), ssize_t(enter.size()));
    }
    EXPECT_FALSE(StillRunning(pid, 30, status)) << "still waiting";
    if (status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    shown += ReadFor(terminal, 1 << 16, 1);
    EXPECT_EQ(status, 0);
    if (c.to_file) {
      EXPECT_EQ(Quote(ReadAll(dir.path() / "out")), Quote(Lines(prompt + c.result + "\n")));
    } else {
      EXPECT_TRUE(Shows(shown, c.result)) << Quote(shown);
    }
    if (!c.waits) {
      EXPECT_FALSE(Shows(shown, wait)) << Quote(shown);
    }
    close(terminal);
  }
}

TEST(EndToEnd, AResultLostAtTheEndOfTheRun) {
  // "Nem volt" waits in the output buffer until the run ends; the reader has gone by then, and with
  // SIGPIPE ignored only the last flush can tell.
  const TempDir dir;
  WriteFixtures(dir);
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = StartShell(
      "cd '" + dir.path().string() + "' && trap '' PIPE && exec " + Program() + " 2> err", out[1],
      in[0]);
  close(out[1]);
  close(in[0]);
  EXPECT_EQ(Quote(ReadFor(out[0], prompt.size(), 30)), Quote(prompt));
  close(out[0]);
  const std::string typed = "slow.txt\n";
  EXPECT_EQ(write(in[1], typed.data(), typed.size()), ssize_t(typed.size()));
  close(in[1]);
  EXPECT_EQ(Reap(pid), 1);
  EXPECT_EQ(Quote(ReadAll(dir.path() / "err")), Quote("A kimenet nem irhato! \n"));
}

TEST(EndToEnd, OutputThatCannotBeWritten) {
  // A full disk and a closed standard output lose the results, and the status says so. As the
  // standard tools are, the program is ended by SIGPIPE when the reader of its output has gone, and
  // by SIGXFSZ when its output meets the file-size limit, without a message; where the signal is
  // ignored, or on Windows, which has neither, the failed write is like any other.
  const TempDir dir;
  WriteFixtures(dir);
  dir.Write("typed", "a.txt missing.txt b.txt\n");
  const std::string cannot_write = "A kimenet nem irhato! \n";
  const bool signals = Lines("\n") == "\n";
  const struct {
    const char* before;  // in the shell, before the program starts
    const char* output;  // the redirection of standard output; none: a pipe whose reader has gone
    int status;          // as the shell shows it
    std::string err;
    bool on_windows;
  } cases[] = {
      {"", "> /dev/full", 1, cannot_write, true},
      {"", ">&-", 1, cannot_write, true},
      {"", "", 128 + SIGPIPE, "", false},
      {"trap '' PIPE && ", "", 1, cannot_write, false},
      {"ulimit -f 0 && ", "> out", 128 + SIGXFSZ, "", false},
      {"trap '' XFSZ && ulimit -f 0 && ", "> out", 1, cannot_write, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("run as ") + Quote(c.before) + ", output " +
                 (*c.output ? c.output : "to a pipe whose reader has gone"));
    if (!signals && !c.on_windows) continue;
    int out[2] = {-1, -1};
    if (*c.output == '\0') {
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      close(out[0]);
    }
    // Standard error goes to a pipe, which neither the reader nor the limit touches.
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = StartShell("cd '" + dir.path().string() + "' && " + c.before + "exec " +
                                     Program() + " < typed " + c.output,
                                 out[1], -1, err[1]);
    if (out[1] >= 0) close(out[1]);
    close(err[1]);
    // The first result fails to go out, and the run stops there: missing.txt is never opened.
    EXPECT_EQ(Quote(ReadFor(err[0], 100, 30)), Quote(Lines(c.err)));
    close(err[0]);
    EXPECT_EQ(Reap(pid), c.status);
  }
}

// The sanitizers reserve far more address space than these tests allow.
#if !KORIDOK_SANITIZED
// A run under an address-space limit: what the memory cannot hold is refused as the README says,
// and what it can hold loads.
struct LimitedRun {
  std::string what;
  int mib;
  std::string typed;
  std::string out;  // after the prompt
  std::string err;
  std::string merged;  // after the prompt
  int status;
};

// Racer 1 of race.txt wins; probe.txt, "3 4" with a line end, supplies no cell, so it shows the
// table as it stands: it wins with racer 1 only if each refused file before it left the table as
// it was.
LimitedRun Refusing(int mib, const std::string& refused) {
  LimitedRun run{"refused " + refused, mib, "race.txt", "Eredmeny: 1\n", "", "Eredmeny: 1\n", 0};
  std::istringstream names(refused);
  for (std::string name; names >> name;) {
    run.typed += " " + name + " probe.txt";
    run.out += "Eredmeny: 1\n";
    run.err += faulty;
    run.merged += faulty + "Eredmeny: 1\n";
  }
  run.typed += "\n";
  return run;
}

// Runs each of `runs` in `dir` and compares what it shows.
void ExpectRuns(const TempDir& dir, const std::vector<LimitedRun>& runs) {
  for (const LimitedRun& run : runs) {
    SCOPED_TRACE(run.what + ", address space " + std::to_string(run.mib) + " MiB");
    const Outcome o =
        RunProgram(dir, run.typed, "", "ulimit -v " + std::to_string(run.mib * 1024) + " && ");
    EXPECT_EQ(Quote(o.out), Quote(prompt + run.out));
    EXPECT_EQ(Quote(o.err), Quote(run.err));
    EXPECT_EQ(Quote(o.merged), Quote(prompt + run.merged));
    EXPECT_EQ(o.status, run.status);
  }
}

const std::string two_results = "Eredmeny: 0\nEredmeny: 0\n";

TEST(EndToEnd, ANamesLineTheMemoryCannotHold) {
  // 40 MiB of blanks between two names: the line cannot be read, copied or split under the lower
  // limits, and nothing is loaded. One name of 40 MiB: the line is held, the name is not, and the
  // run stops at it. With room enough, the long name is only a file that cannot be opened.
  SKIP_UNDER_AN_EMULATOR();
  const TempDir dir;
  WriteFixtures(dir);
  const std::string blanks = "a.txt" + std::string(40 << 20, ' ') + "a.txt\n";
  const std::string huge_name = "a.txt " + std::string(40 << 20, 'x') + " a.txt\n";
  const std::string cannot_hold = "A fajlnevek sora nem fer el a memoriaban! \n";
  ExpectRuns(dir, {
                      {"a line of blanks", 16, blanks, "", cannot_hold, cannot_hold, 1},
                      {"a line of blanks", 96, blanks, "", cannot_hold, cannot_hold, 1},
                      {"a line of blanks", 128, blanks, "", cannot_hold, cannot_hold, 1},
                      {"a line of blanks", 240, blanks, two_results, "", two_results, 0},
                      {"a long name", 200, huge_name, "Eredmeny: 0\n", cannot_hold,
                       "Eredmeny: 0\n" + cannot_hold, 1},
                      {"a long name", 320, huge_name, two_results, faulty,
                       "Eredmeny: 0\n" + faulty + "Eredmeny: 0\n", 0},
                  });
}

TEST(EndToEnd, RefusesWhatTheMemoryCannotHoldAndKeepsTheTable) {
  SKIP_UNDER_AN_EMULATOR();
  const TempDir dir;
  dir.Write("race.txt", "3 4\n95 95 95 95\n80 85 99 100\n91 92 93 94\n");
  dir.Write("probe.txt", "3 4\n");
  // Within the 4 GiB limit, beyond every address-space limit below that refuses them: a
  // billion-byte outer array, 1.6 GB in rows of 80 KB, 5 million short rows, and 56 MB of rows that
  // each grow the heap. Each limit makes the failure strike at another allocation: the outer array,
  // the first row, or a row part-way through.
  dir.Write("outer.txt", "100000000 0\n");
  dir.Write("square.txt", "20000 20000\n");
  dir.Write("tall.txt", "5000000 20\n");
  dir.Write("rows.txt", "700 20000\n");
  ExpectRuns(dir, {
                      Refusing(48, "outer.txt square.txt tall.txt rows.txt"),
                      Refusing(128, "outer.txt square.txt tall.txt"),
                      Refusing(512, "outer.txt square.txt tall.txt"),
                      Refusing(1024, "square.txt"),
                  });
}

TEST(EndToEnd, LoadsWhatTheMemoryCanHold) {
  // Each file loads under an address-space limit at which the straightforward loader loads it:
  // the table counted as the allocator takes it, the tuning for large tables giving way where it
  // would ask for more, and what a tall table leaves behind given back before the next. The tables
  // are above the 64 MiB from which the program tunes the allocator, and no larger than it takes
  // for the tuning to ask for more than the limit leaves: taller.txt's outer array and the heap
  // grown for all its rows at once are 128 MB, the table as the plain allocator takes it 104 MB,
  // and the program about 10 MB more.
  SKIP_UNDER_AN_EMULATOR();
  const TempDir dir;
  dir.Write("a.txt", fixtures[0].second);
  dir.Write("tall.txt", "2500000 1\n");
  dir.Write("wide.txt", "100 560000\n");
  dir.Write("tall-16.txt", "857926 16\n");
  dir.Write("taller.txt", "1000913 16\n");
  ExpectRuns(dir, {
                      {"a tall table", 200, "tall.txt a.txt\n", two_results, "", two_results, 0},
                      {"a wide table", 300, "wide.txt a.txt\n", two_results, "", two_results, 0},
                      // Rows 0 to 2 keep a.txt's laps, of which fewer are fast than the new cells
                      // of row 3.
                      {"a taller table after a tall one", 125, "tall-16.txt a.txt taller.txt\n",
                       two_results + "Eredmeny: 3\n", "", two_results + "Eredmeny: 3\n", 0},
                  });
}

// What the program of this build shows (both output streams in one file) and its status, as a
// shell shows it, run in `dir` with `typed` on standard input under an address-space limit of
// `kib`. No shell starts it: under the smaller limits it dies before its main, as expected here,
// and a shell would report each such death on the tests' own standard error as a crash.
std::pair<std::string, int> RunWithinKib(const TempDir& dir, const std::string& typed, int kib) {
  dir.Write("typed", typed);
  const std::string in = (dir.path() / "typed").string();
  const std::string out = (dir.path() / "merged").string();
  const rlimit limit{rlim_t(kib) * 1024, rlim_t(kib) * 1024};
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || chdir(dir.path().c_str()) != 0 ||
        dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
        dup2(out_fd, STDERR_FILENO) < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(126);
    }
    execl(KORIDOK_EXE, KORIDOK_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  const int status = pid < 0 ? -1 : Reap(pid);
  return {ReadAll(dir.path() / "merged"), status};
}

// The smallest address-space limit, to 4 KiB, under which the program shows `shows` after the
// prompt for `typed` in `dir` and ends with status 0.
int SmallestLimitKib(const TempDir& dir, const std::string& typed, const std::string& shows) {
  const auto shown = [&](int kib) {
    return RunWithinKib(dir, typed, kib) == std::pair(prompt + shows, 0);
  };
  int refused = 256;       // not even the program starts
  int shown_at = 1 << 16;  // 64 MiB
  EXPECT_FALSE(shown(refused));
  EXPECT_TRUE(shown(shown_at));
  while (shown_at - refused > 4) {
    const int kib = (refused + shown_at) / 2;
    (shown(kib) ? shown_at : refused) = kib;
  }
  return shown_at;
}

TEST(EndToEnd, Utf16TextNeedsNoMoreMemoryThanItsUtf8Twin) {
  // A table saved as UTF-16 is decoded where it was read: the smallest address space that loads
  // it is the one that loads the same text in UTF-8, so that no limit loads the one and refuses
  // the other.
  SKIP_UNDER_AN_EMULATOR();
  const std::string text = "1 1\n80\n";
  const TempDir dir;
  dir.Write("utf8.txt", text);
  dir.Write("le.txt", koridok::test::Encode(text, koridok::Encoding::utf16le));
  dir.Write("be.txt", koridok::test::Encode(text, koridok::Encoding::utf16be));
  const int utf8 = SmallestLimitKib(dir, "utf8.txt\n", "Eredmeny: 0\n");
  for (const char* name : {"le.txt", "be.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(SmallestLimitKib(dir, std::string(name) + "\n", "Eredmeny: 0\n"), utf8, 16);
  }
}

// The largest memory the program held while it ran `typed` in `dir`, in bytes.
std::uint64_t PeakBytes(const TempDir& dir, const std::string& typed) {
  dir.Write("typed", typed);
  const pid_t pid = StartShell("cd '" + dir.path().string() + "' && exec " + Program() +
                               " < typed > /dev/null 2> /dev/null");
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 0;
  return std::uint64_t(usage.ru_maxrss) * 1024;  // kibibytes on Linux
}

TEST(EndToEnd, PeakMemoryIsTheTableAsCounted) {
  // Tables of every shape, loaded into an empty table: the process's peak is what the table limit
  // counts, at most 1.05 times that plus 16 MiB for the program itself, and no less.
  SKIP_UNDER_AN_EMULATOR();
  const struct {
    const char* header;
    std::int64_t n, m;
  } shapes[] = {
      {"200 100000", 200, 100000},    // wide
      {"2000000 1", 2000000, 1},      // tall, 56 bytes a racer on a 64-bit system
      {"1000000 2", 1000000, 2},      //
      {"500000 10", 500000, 10},      //
      {"100000 1300", 100000, 1300},  // wide and tall
  };
  const TempDir dir;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::string("header ") + shape.header);
    dir.Write("table.txt", std::string(shape.header) + "\n");
    const double counted = double(koridok::TableBytes(shape.n, shape.m));
    const double peak = double(PeakBytes(dir, "table.txt\n"));
    EXPECT_GE(peak, counted);
    EXPECT_LE(peak, 1.05 * counted + (16 << 20));
  }
}
#endif

}  // namespace
