// Times whole runs of koridok against the same driver built with the straightforward reference
// loader, and against `wc -l` on the same file, on generated result files. Runs alternate so that
// a noisy neighbour slows all three alike; the figures are medians and their ratios.
//
//   koridok_bench KORIDOK REFERENCE [--runs N] [--data DIR] [--cold]
//
// On a virtual machine that hands freed memory back to its host, the first touch of memory that
// came back costs far more than on real hardware, and how much of it a run meets depends on what
// ran before. So before every run the benchmark touches and frees as much memory as the table
// takes, and each program starts on memory in the same state; --cold leaves that out.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "my_functions.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  double seconds;
  double peak_mib;
};

// Writes a well-formed file of `racers` by `laps` lap times from 50 to 150, the same bytes for the
// same counts on every machine.
void Generate(const fs::path& file, long racers, long laps) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    std::perror(file.c_str());
    std::exit(2);
  }
  std::uint64_t state = 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(racers * 1000003 + laps);
  std::string line = std::to_string(racers) + " " + std::to_string(laps) + "\n";
  for (long i = 0; i < racers; ++i) {
    for (long j = 0; j < laps; ++j) {
      state ^= state << 13;  // xorshift64
      state ^= state >> 7;
      state ^= state << 17;
      line += std::to_string(50 + state % 101);
      line += j + 1 < laps ? ' ' : '\n';
    }
    std::fwrite(line.data(), 1, line.size(), out);
    line.clear();
  }
  if (std::fclose(out) != 0) {
    std::perror(file.c_str());
    std::exit(2);
  }
}

// Runs `argv` in `dir` with `input` as standard input and both output streams sent to `output`.
Sample Run(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& input,
           const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", argv[0].c_str(), status);
    std::exit(2);
  }
  return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024};
}

void TouchAndFree(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  madvise(p, bytes, MADV_HUGEPAGE);  // the huge pages that the table will take
  std::memset(p, 1, bytes);
  munmap(p, bytes);
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Sample Median(std::vector<Sample> samples) {
  const auto mid = samples.begin() + std::ptrdiff_t(samples.size() / 2);
  std::nth_element(samples.begin(), mid, samples.end(),
                   [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  double peak = 0;
  for (const Sample& s : samples) peak = std::max(peak, s.peak_mib);
  return {mid->seconds, peak};
}

bool Check(const char* what, double value, const char* relation, double bound, bool met) {
  std::printf("  %-44s %8.2f %s %-8.2f %s\n", what, value, relation, bound, met ? "met" : "MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s KORIDOK REFERENCE [--runs N] [--data DIR]\n", argv[0]);
    return 2;
  }
  const std::string koridok = fs::absolute(argv[1]).string();
  const std::string reference = fs::absolute(argv[2]).string();
  int runs = 5;
  fs::path data = "bench-data";
  bool warm = true;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--cold") warm = false;
    if (option == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--data" && i + 1 < argc) data = argv[++i];
  }
  data = fs::absolute(data);
  fs::create_directories(data);

  const struct {
    const char* name;
    long racers, laps;
    bool large;
  } files[] = {
      {"small.txt", 200, 800, false},
      {"wide.txt", 100000, 1300, true},
      {"long.txt", 1000, 130000, true},
  };
  bool all_met = true;
  for (const auto& file : files) {
    const fs::path path = data / file.name;
    if (!fs::exists(path)) {
      std::printf("writing %s\n", path.c_str());
      std::fflush(stdout);
      Generate(path, file.racers, file.laps);
    }
    const fs::path typed = data / (std::string(file.name) + ".typed");
    std::ofstream(typed) << file.name << "\n";
    const fs::path out = data / "out";
    const fs::path expected_out = data / "expected";

    // Both programs must print the same before their times mean anything.
    Run({reference}, data, typed, expected_out);
    Run({koridok}, data, typed, out);
    const std::string expected = Slurp(expected_out);
    const std::string actual = Slurp(out);
    if (actual != expected) {
      std::fprintf(stderr, "%s: koridok printed\n%s\nthe reference printed\n%s\n", file.name,
                   actual.c_str(), expected.c_str());
      return 1;
    }

    const int rounds = file.large ? runs : 4 * runs;  // a short run needs more samples
    std::vector<Sample> fast, slow, count;
    const std::vector<std::string> commands[] = {{koridok}, {reference}, {"wc", "-l", file.name}};
    for (int r = 0; r < rounds; ++r) {
      for (int k = 0; k < 3; ++k) {
        const int which = (r + k) % 3;
        if (warm) TouchAndFree(koridok::TableBytes(file.racers, file.laps) + (64 << 20));
        const Sample s = Run(commands[which], data, typed, "/dev/null");
        (which == 0 ? fast : which == 1 ? slow : count).push_back(s);
      }
    }
    const Sample f = Median(fast);
    const Sample s = Median(slow);
    const Sample c = Median(count);
    const double table_mib = double(koridok::TableBytes(file.racers, file.laps)) / (1 << 20);
    const double size_mib = double(fs::file_size(path)) / (1 << 20);
    std::printf("\n%s: %ld racers x %ld laps, %.1f MiB file, %.1f MiB table, %d %s runs each\n",
                file.name, file.racers, file.laps, size_mib, table_mib, rounds,
                warm ? "warm" : "cold");
    std::printf("  %-10s median %8.3f s   peak %8.1f MiB\n", "koridok", f.seconds, f.peak_mib);
    std::printf("  %-10s median %8.3f s   peak %8.1f MiB\n", "reference", s.seconds, s.peak_mib);
    std::printf("  %-10s median %8.3f s   peak %8.1f MiB\n", "wc -l", c.seconds, c.peak_mib);
    std::printf("  output: %s", actual.c_str());
    const double speedup = s.seconds / f.seconds;
    if (file.large) {
      all_met &= Check("reference / koridok (aim 6)", speedup, ">=", 4, speedup >= 4);
      const double to_wc = f.seconds / c.seconds;
      all_met &= Check("koridok / wc -l (aim 5)", to_wc, "<=", 8, to_wc <= 8);
      const double bound = 1.05 * table_mib + 16;
      all_met &= Check("koridok peak MiB", f.peak_mib, "<=", bound, f.peak_mib <= bound);
    } else {
      all_met &= Check("reference / koridok", speedup, ">=", 1, speedup >= 1);
    }
    std::fflush(stdout);
  }
  std::printf("\n%s\n", all_met ? "all targets met" : "some targets MISSED");
  return all_met ? 0 : 1;
}
