#include "reference_loader.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "support.h"

namespace koridok::test {

namespace {

// Reads a line as Windows text mode would: a CR right before the LF belongs to the line end.
void ReadLine(std::istream& f, std::string& sor) {
  if (std::getline(f, sor) && !f.eof() && !sor.empty() && sor.back() == '\r') sor.pop_back();
}

std::string Status(LoadStatus s) {
  switch (s) {
    case LoadStatus::loaded:
      return "loaded";
    case LoadStatus::faulty:
      return "faulty";
    case LoadStatus::empty:
      return "empty";
  }
  return "?";
}

}  // namespace

LoadStatus ReferenceLoad(std::istream& f, LapTable& t, std::uint64_t limit) {
  std::string sor;
  ReadLine(f, sor);
  if (f.bad()) return LoadStatus::faulty;
  const std::string byte_order_mark = "\xEF\xBB\xBF";
  if (sor.compare(0, 3, byte_order_mark) == 0) sor.erase(0, 3);
  if (sor.empty()) return LoadStatus::empty;
  std::stringstream ss(std::ios::in | std::ios::out);
  ss << sor;
  int n = 0;
  int m = 0;
  ss >> n >> m;
  if (!CountsUsable(n, m, limit)) return LoadStatus::faulty;
  t.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::vector<int>& row = t[i];
    row.resize(static_cast<std::size_t>(m));
    ss.str("");
    ss.clear();
    ReadLine(f, sor);
    if (f.bad()) return LoadStatus::faulty;
    ss << sor;
    for (int& cell : row) ss >> cell;
  }
  return LoadStatus::loaded;
}

std::string CompareWithReference(const std::string& file, const LapTable& before,
                                 std::size_t block_size, std::uint64_t limit, Kernel kernel) {
  LapTable expected = before;
  std::istringstream in(file);
  const LoadStatus expected_status = ReferenceLoad(in, expected, limit);

  LapTable actual = before;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(MemoryFile(file), &std::fclose);
  const LoadStatus actual_status = LoadTable(f.get(), actual, limit, block_size, kernel);

  if (actual_status == expected_status && actual == expected) return "";
  return "file " + Quote(file) + "\nblock size " + std::to_string(block_size) + ", kernel " +
         KernelName(kernel) + "\ntable before " + Show(before) + "\nexpected " +
         Status(expected_status) + " " + Show(expected) + "\nactual   " + Status(actual_status) +
         " " + Show(actual);
}

bool ReferenceDatafromFile(std::string fname, LapTable& t) {
  std::ifstream f;
  if (fname.find('\0') == std::string::npos) f.open(fname, std::ios::binary);
  const LoadStatus status = f.is_open() ? ReferenceLoad(f, t) : LoadStatus::faulty;
  if (status == LoadStatus::faulty) std::cerr << "Hibas vagy nem letezo fajl! \n";
  if (status == LoadStatus::empty) std::cerr << "Ures fajl! \n";
  return status == LoadStatus::loaded;
}

}  // namespace koridok::test
