#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>

#include "internal/texts.h"
#include "internal/windows_api.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace koridok {

namespace {

#ifdef _WIN32

// A line typed at the console, whose own code page may not hold the names' characters.
void ReadConsoleLine(HANDLE console, std::string& line) {
  std::wstring typed;
  wchar_t part[256];
  DWORD got = 0;
  while (typed.find(L'\n') == std::wstring::npos &&
         ReadConsoleW(console, part, 256, &got, nullptr) && got > 0) {
    typed.append(part, got);
  }
  // Ctrl+Z ends the input at the console, as it does for the C library.
  typed.resize(std::min(typed.size(), typed.find_first_of(L"\r\n\x1a")));
  const int size = static_cast<int>(typed.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, typed.data(), size, nullptr, 0, nullptr, nullptr);
  line.assign(std::size_t(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, typed.data(), size, line.data(), length, nullptr, nullptr);
}

#endif

}  // namespace

bool ReadNamesLine(std::string& line) {
  line.clear();
  std::cout.flush();
#ifdef _WIN32
  const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  try {
    if (GetConsoleMode(console, &mode)) {
      ReadConsoleLine(console, line);
      return true;
    }
  } catch (const std::bad_alloc&) {
    line.clear();
    return false;
  }
  // The stream catches what it cannot allocate and turns bad.
  std::getline(std::cin, line);
  if (std::cin.bad()) {
    line.clear();
    return false;
  }
  return true;
#else
  // A batch of thousands of names comes as one long line: the C library reads it in one go, where
  // the standard input stream in step with it would take each byte by a call of its own.
  char* read = nullptr;
  std::size_t capacity = 0;
  errno = 0;
  const ssize_t length = getline(&read, &capacity, stdin);
  const bool held = length >= 0 || errno != ENOMEM;
  try {
    if (length > 0) line.assign(read, std::size_t(length));
  } catch (const std::bad_alloc&) {
    std::free(read);
    return false;
  }
  std::free(read);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return held;
#endif
}

void KeepOwnWindow() {
#ifdef _WIN32
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode) || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
  std::cout << text::press_enter << std::flush;
  // What was typed ahead is no answer to this question.
  FlushConsoleInputBuffer(in);
  // The console hands out a line at Enter; Ctrl+Z ends the input, and the read fails once the
  // window is closing.
  wchar_t typed[256];
  DWORD got = 0;
  while (ReadConsoleW(in, typed, 256, &got, nullptr) && got > 0) {
    if (std::wstring_view(typed, got).find_first_of(L"\r\n\x1a") != std::wstring_view::npos) break;
  }
#endif
}

}  // namespace koridok
