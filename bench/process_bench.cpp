// Measures, on generated result files, in one run:
// - the parse rate of every scan kernel this processor has, loading each large file in this
//   process into a table that is already in place;
// - whole runs of koridok against the floor, the work that no loader can avoid done without
//   parsing (koridok_floor), the same driver built with the straightforward reference loader, and
//   `wc -l` on the same file;
// - a whole run of koridok on a UTF-16 copy of the wide file against one on the file itself;
// - whole runs of koridok against the floor, and the parse rates, on tables of the same size of
//   four-, five-, six- and eight-digit lap times, as timing systems that count hundredths or
//   milliseconds write them;
// - a batch of 10,000 small files in one names line, koridok against the per-file floor (open,
//   read to the end, close, one line) and the reference build.
// Runs alternate so that a noisy neighbour slows all alike; the figures are medians, their ratios,
// and koridok / floor round by round, which carries from one machine to the next as the ratio to
// `wc -l` does not.
//
//   koridok_bench KORIDOK REFERENCE FLOOR [--runs N] [--data DIR] [--cold]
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

#include "internal/loader.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  double seconds;
  double peak_mib;
};

// Writes a well-formed file of `racers` by `laps` lap times from `low` to `high`, the same bytes
// for the same counts on every machine.
void Generate(const fs::path& file, long racers, long laps, std::uint64_t low, std::uint64_t high) {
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
      line += std::to_string(low + state % (high - low + 1));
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

// Writes `from`, which is ASCII, saved as UTF-16 LE with its byte-order mark, as Windows editors
// and PowerShell save text.
void SaveAsUtf16(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << "\xFF\xFE";
  std::vector<char> bytes(1 << 20);
  std::vector<char> units(2 * bytes.size());
  while (in.read(bytes.data(), std::streamsize(bytes.size())) || in.gcount() > 0) {
    const auto n = std::size_t(in.gcount());
    for (std::size_t i = 0; i < n; ++i) {
      units[2 * i] = bytes[i];
      units[2 * i + 1] = 0;
    }
    out.write(units.data(), std::streamsize(2 * n));
  }
  if (!out.flush()) {
    std::perror(to.c_str());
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

// The parse rate of each kernel of the kernel table, in its order, in MB/s (10^6 bytes), 0 for one
// this processor lacks: the file loaded `runs` times with each, the kernels taking turns, into a
// table that the first load put in place.
std::vector<double> ParseRates(const fs::path& file, int runs) {
  const std::vector<koridok::KernelInfo> kernels(koridok::Kernels().begin(),
                                                 koridok::Kernels().end());
  const std::size_t n = kernels.size();
  const double megabytes = double(fs::file_size(file)) / 1e6;
  LapTable t;
  std::vector<std::vector<double>> seconds(n);
  for (int r = -1; r < runs; ++r) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t which = (std::size_t(r + 1) + k) % n;
      const koridok::Kernel kernel = kernels[which].kernel;
      if (!koridok::KernelAvailable(kernel)) continue;
      std::FILE* f = std::fopen(file.c_str(), "rb");
      const auto start = std::chrono::steady_clock::now();
      const koridok::LoadStatus status =
          koridok::LoadTable(koridok::StreamSource(f), t, koridok::max_table_bytes,
                             koridok::default_block_size, kernel);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::fclose(f);
      if (status != koridok::LoadStatus::loaded) {
        std::fprintf(stderr, "%s: the %s kernel could not load it\n", file.c_str(),
                     koridok::KernelName(kernel));
        std::exit(2);
      }
      if (r >= 0) seconds[which].push_back(elapsed.count());
    }
  }
  std::vector<double> rates(n, 0);
  std::printf("  parse rate, MB/s, median of %d:", runs);
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<double>& times = seconds[k];
    if (times.empty()) {
      std::printf("  %s skipped (not available)", kernels[k].name);
      continue;
    }
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
    rates[k] = megabytes / times[times.size() / 2];
    std::printf("  %s %.0f", kernels[k].name, rates[k]);
  }
  std::printf("\n");
  return rates;
}

// The rate of `kernel` in what ParseRates gave.
double RateOf(const std::vector<double>& rates, koridok::Kernel kernel) {
  std::size_t k = 0;
  for (const koridok::KernelInfo& row : koridok::Kernels()) {
    if (row.kernel == kernel) return rates[k];
    ++k;
  }
  return 0;
}

// Runs each command `rounds` times, taking turns, and gives each one's samples, round by round.
// Each command reads `input`, or its own of `inputs`.
std::vector<std::vector<Sample>> Alternate(const std::vector<std::vector<std::string>>& commands,
                                           const fs::path& dir, const fs::path& input, int rounds,
                                           std::size_t warm_bytes,
                                           const std::vector<fs::path>& inputs = {}) {
  std::vector<std::vector<Sample>> samples(commands.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::size_t which = (std::size_t(r) + k) % commands.size();
      if (warm_bytes) TouchAndFree(warm_bytes);
      const fs::path& typed = inputs.empty() ? input : inputs[which];
      samples[which].push_back(Run(commands[which], dir, typed, "/dev/null"));
    }
  }
  return samples;
}

std::vector<Sample> Medians(const std::vector<std::vector<Sample>>& samples) {
  std::vector<Sample> medians;
  for (const auto& s : samples) medians.push_back(Median(s));
  return medians;
}

// a / b in each round, and the median of those ratios; printed with their least and greatest.
double PairedRatio(const char* what, const std::vector<Sample>& a, const std::vector<Sample>& b) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) {
    ratios.push_back(a[r].seconds / b[r].seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2];
  std::printf("  %-26s min %.3f  median %.3f  max %.3f\n", what, ratios.front(), median,
              ratios.back());
  return median;
}

// Both programs must print the same before their times mean anything.
bool SameOutput(const std::string& koridok, const std::string& reference, const fs::path& dir,
                const fs::path& typed, std::string& output) {
  const fs::path out = dir / "out";
  const fs::path expected_out = dir / "expected";
  Run({reference}, dir, typed, expected_out);
  Run({koridok}, dir, typed, out);
  const std::string expected = Slurp(expected_out);
  output = Slurp(out);
  if (output == expected) return true;
  std::fprintf(stderr, "%s: koridok printed\n%s\nthe reference printed\n%s\n", typed.c_str(),
               output.c_str(), expected.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s KORIDOK REFERENCE FLOOR [--runs N] [--data DIR] [--cold]\n",
                 argv[0]);
    return 2;
  }
  // The parse rates are measured on memory tuned as the program tunes it.
  koridok::TuneAllocator();
  const std::string koridok = fs::absolute(argv[1]).string();
  const std::string reference = fs::absolute(argv[2]).string();
  const std::string floor = fs::absolute(argv[3]).string();
  int runs = 5;
  fs::path data = "bench-data";
  bool warm = true;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--cold") warm = false;
    if (option == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--data" && i + 1 < argc) data = argv[++i];
  }
  data = fs::absolute(data);
  fs::create_directories(data);
  std::printf("automatic kernel here: %s\n", koridok::KernelName(koridok::BestKernel()));

  // The files of wider numbers hold about as many bytes as wide.txt, in fewer racers, and are
  // measured against the floor alone: within 1.25 times its time up to eight digits, and within
  // twice it for nine and ten.
  const struct {
    const char* name;
    long racers, laps;
    bool large;
    bool floor_alone = false;
    std::uint64_t low = 50, high = 150;
    double to_floor = 1.25;
  } files[] = {
      {"small.txt", 200, 800, false},
      {"wide.txt", 100000, 1300, true},
      {"long.txt", 1000, 130000, true},
      {"wide-4-digits.txt", 70000, 1300, true, true, 1000, 9999},
      {"wide-5-digits.txt", 58000, 1300, true, true, 60000, 99999},
      {"wide-6-digits.txt", 50000, 1300, true, true, 100000, 999999},
      {"wide-8-digits.txt", 39000, 1300, true, true, 10000000, 99999999},
      {"wide-9-digits.txt", 33000, 1300, true, true, 100000000, 999999999, 2.0},
      {"wide-10-digits.txt", 30000, 1300, true, true, 1000000000, 2147483647, 2.0},
  };
  bool all_met = true;
  for (const auto& file : files) {
    const fs::path path = data / file.name;
    if (!fs::exists(path)) {
      std::printf("writing %s\n", path.c_str());
      std::fflush(stdout);
      Generate(path, file.racers, file.laps, file.low, file.high);
    }
    const fs::path typed = data / (std::string(file.name) + ".typed");
    std::ofstream(typed) << file.name << "\n";
    std::string output;
    if (!SameOutput(koridok, reference, data, typed, output)) return 1;

    const double table_mib = double(koridok::TableBytes(file.racers, file.laps)) / (1 << 20);
    const double size_mib = double(fs::file_size(path)) / (1 << 20);
    const int rounds = file.large ? runs : 4 * runs;  // a short run needs more samples
    std::printf("\n%s: %ld racers x %ld laps, %.1f MiB file, %.1f MiB table, %d %s runs each\n",
                file.name, file.racers, file.laps, size_mib, table_mib, rounds,
                warm ? "warm" : "cold");
    if (file.large) {
      const std::vector<double> rates = ParseRates(path, runs);
      const double portable = RateOf(rates, koridok::Kernel::portable);
      const double widest = *std::max_element(rates.begin(), rates.end());
      std::printf("  best kernel / portable parse rate %.2f\n", widest / portable);
    }
    const std::size_t warm_bytes =
        warm && file.large ? koridok::TableBytes(file.racers, file.laps) + (64 << 20) : 0;
    if (file.floor_alone) {
      const std::vector<std::vector<Sample>> pair =
          Alternate({{koridok}, {floor}}, data, typed, rounds, warm_bytes);
      const std::vector<Sample> m = Medians(pair);
      std::printf("  %-10s median %8.3f s   peak %8.1f MiB\n  %-10s median %8.3f s\n", "koridok",
                  m[0].seconds, m[0].peak_mib, "floor", m[1].seconds);
      std::printf("  output: %s", output.c_str());
      const double to_floor = PairedRatio("koridok / floor, paired", pair[0], pair[1]);
      all_met &= Check("koridok / floor, median", to_floor, "<=", file.to_floor,
                       to_floor <= file.to_floor);
      std::fflush(stdout);
      continue;
    }
    const std::vector<std::vector<Sample>> samples =
        Alternate({{koridok}, {reference}, {floor}, {"wc", "-l", file.name}}, data, typed, rounds,
                  warm_bytes);
    const std::vector<Sample> m = Medians(samples);
    const char* names[] = {"koridok", "reference", "floor", "wc -l"};
    for (std::size_t k = 0; k < m.size(); ++k) {
      std::printf("  %-10s median %8.3f s   peak %8.1f MiB\n", names[k], m[k].seconds,
                  m[k].peak_mib);
    }
    std::printf("  output: %s", output.c_str());
    // The floor is the target; the reference and `wc -l` are for information.
    std::printf("  %-44s %8.2f\n", "reference / koridok", m[1].seconds / m[0].seconds);
    std::printf("  %-44s %8.2f\n", "koridok / wc -l", m[0].seconds / m[3].seconds);
    const double to_floor = PairedRatio("koridok / floor, paired", samples[0], samples[2]);
    if (file.large) {
      all_met &= Check("koridok / floor, median", to_floor, "<=", 1.1, to_floor <= 1.1);
      const double bound = 1.05 * table_mib + 16;
      all_met &= Check("koridok peak MiB", m[0].peak_mib, "<=", bound, m[0].peak_mib <= bound);
    }
    // The wide file as Notepad's "UTF-16 LE" saves it: twice the bytes, decoded a block at a time.
    if (std::string(file.name) == "wide.txt") {
      const fs::path utf16 = data / "wide-utf16.txt";
      if (!fs::exists(utf16)) {
        std::printf("writing %s\n", utf16.c_str());
        std::fflush(stdout);
        SaveAsUtf16(path, utf16);
      }
      const fs::path typed16 = data / "wide-utf16.txt.typed";
      std::ofstream(typed16) << "wide-utf16.txt\n";
      const fs::path out16 = data / "out-utf16";
      Run({koridok}, data, typed16, out16);
      if (Slurp(out16) != output) {
        std::fprintf(stderr, "the UTF-16 copy gave\n%s\n", Slurp(out16).c_str());
        return 1;
      }
      std::printf("\nwide-utf16.txt: wide.txt in UTF-16 LE, %.1f MiB file, %d %s runs each\n",
                  double(fs::file_size(utf16)) / (1 << 20), rounds, warm ? "warm" : "cold");
      const std::vector<std::vector<Sample>> both =
          Alternate({{koridok}, {koridok}}, data, typed, rounds, warm_bytes, {typed, typed16});
      const double to_utf8 = PairedRatio("UTF-16 / UTF-8, paired", both[1], both[0]);
      all_met &= Check("UTF-16 / UTF-8, median", to_utf8, "<=", 1.5, to_utf8 <= 1.5);
    }
    std::fflush(stdout);
  }

  // A season of heats in one batch: many copies of a small file in one names line.
  const fs::path heats = data / "heats";
  const int heat_count = 10000;
  fs::create_directories(heats);
  const fs::path typed = data / "heats.typed";
  {
    std::ofstream names(typed);
    for (int i = 0; i < heat_count; ++i) {
      const std::string name = "heat" + std::to_string(i) + ".txt";
      if (!fs::exists(heats / name)) {
        std::ofstream(heats / name) << "3 4\n95 92 91 87\n80 85 99 88\n91 92 93 94\n";
      }
      names << (i ? " " : "") << name;
    }
    names << "\n";
  }
  std::string output;
  if (!SameOutput(koridok, reference, heats, typed, output)) return 1;
  const std::vector<std::vector<Sample>> samples =
      Alternate({{koridok}, {reference}, {floor, "--per-file"}}, heats, typed, 4 * runs, 0);
  const std::vector<Sample> m = Medians(samples);
  std::printf("\nheats: %d files of 3 racers x 4 laps in one names line, %d runs each\n",
              heat_count, 4 * runs);
  std::printf("  %-10s median %8.3f s\n  %-10s median %8.3f s\n  %-10s median %8.3f s\n", "koridok",
              m[0].seconds, "reference", m[1].seconds, "floor", m[2].seconds);
  std::printf("  %-44s %8.2f\n", "reference / koridok", m[1].seconds / m[0].seconds);
  const double to_floor = PairedRatio("koridok / per-file floor", samples[0], samples[2]);
  all_met &= Check("koridok / per-file floor, median", to_floor, "<=", 1.0, to_floor <= 1.0);

  std::printf("\n%s\n", all_met ? "all targets met" : "some targets MISSED");
  return all_met ? 0 : 1;
}
