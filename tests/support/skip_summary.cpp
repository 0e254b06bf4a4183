#include "skip_summary.h"

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string_view>
#include <vector>

namespace koridok::test {

namespace {

struct Reason {
  std::string text;
  std::string package;  // empty where no package runs the tests
  std::vector<std::string> tests;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void Add(std::vector<Reason>& reasons, const std::string& test, std::string text) {
  if (text.empty()) text = "no reason given";
  for (Reason& r : reasons) {
    if (r.text == text) {
      r.tests.push_back(test);
      return;
    }
  }
  static const std::regex install("apt-get install ([a-z0-9][a-z0-9+.-]*)");
  std::smatch package;
  std::regex_search(text, package, install);
  reasons.push_back({text, package.empty() ? "" : package[1].str(), {test}});
}

// The reasons that `package` would remove, or with none, those that no package removes.
void List(std::string& out, const std::vector<Reason>& reasons, const std::string& package) {
  for (const Reason& r : reasons) {
    if (r.package != package) continue;
    out += "    " + r.text + "\n";
    for (const std::string& test : r.tests) out += "      " + test + "\n";
  }
}

}  // namespace

std::string SummarizeSkips(std::istream& ctest_log) {
  // ctest's log holds each test's output between "Output:" and "<end of output>", then its
  // verdict. A skip is a pass for a reason that begins "Skip" (a skip's pattern or exit status was
  // found); ctest 3.25 writes a skip by exit status as a plain "Test Passed.", which the tests'
  // main gives only where GoogleTest's output ends with its list of skipped tests. GoogleTest
  // writes a skip's message after a line that ends ": Skipped", up to its own "[  SKIPPED ]" line.
  static const std::regex test_line("^[0-9]+/[0-9]+ Test: (.*)$");
  std::vector<Reason> reasons;
  std::string test;
  std::string message;
  std::string last_output_line;
  bool in_output = false;
  bool in_message = false;
  bool in_pass_reason = false;
  for (std::string line; std::getline(ctest_log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, test_line)) {
      // A parameterized test's name ends with its parameter, which GoogleTest repeats after it.
      test = m[1].str().substr(0, m[1].str().find("  # "));
      message.clear();
      last_output_line.clear();
      in_output = false;
      in_message = false;
      in_pass_reason = false;
    } else if (line == "Output:") {
      in_output = true;
    } else if (line == "<end of output>") {
      in_output = false;
    } else if (in_output && !line.empty() && line.find_first_not_of('-') != std::string::npos) {
      last_output_line = line;
      if (in_message) {
        if (StartsWith(line, "[  SKIPPED ]")) {
          in_message = false;
        } else {
          message += (message.empty() ? "" : " ") + line;
        }
      } else if (EndsWith(line, ": Skipped")) {
        in_message = true;
        message.clear();
      }
    } else if (line == "Test Passed.") {
      if (StartsWith(last_output_line, "[  SKIPPED ] ")) Add(reasons, test, message);
    } else if (line == "Test Pass Reason:") {
      in_pass_reason = true;
    } else if (in_pass_reason) {
      if (StartsWith(line, "Skip ")) Add(reasons, test, message);
      in_pass_reason = false;
    }
  }
  if (reasons.empty()) return "";
  std::size_t skipped = 0;
  std::size_t with_package = 0;
  std::vector<std::string> packages;
  for (const Reason& r : reasons) {
    skipped += r.tests.size();
    if (r.package.empty()) continue;
    with_package += r.tests.size();
    if (std::find(packages.begin(), packages.end(), r.package) == packages.end()) {
      packages.push_back(r.package);
    }
  }
  std::string out = "Skipped: " + std::to_string(skipped) +
                    (skipped == 1 ? " test, " : " tests, ") + std::to_string(with_package) +
                    " of which a package would run\n";
  for (const std::string& p : packages) {
    out += "  that apt-get install " + p + " would run:\n";
    List(out, reasons, p);
  }
  if (with_package < skipped) {
    out += "  that no package runs on this processor or in this build:\n";
    List(out, reasons, "");
  }
  return out;
}

}  // namespace koridok::test
