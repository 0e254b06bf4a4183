#ifndef KORIDOK_TESTS_REFERENCE_LOADER_H
#define KORIDOK_TESTS_REFERENCE_LOADER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "internal/loader.h"

namespace koridok::test {

// The table limit of the reading rules.
constexpr std::uint64_t four_gibibytes = std::uint64_t{4} << 30;

// The loader written the straightforward way: a line at a time into a string stream, every number
// read with `>>`. The program's loader must give the same table and result on every input. A read
// error (the stream turns bad) keeps the racer lines before it, the line it cut short as far as it
// came, and every later row as it was.
LoadStatus ReferenceLoad(std::istream& f, LapTable& t, std::uint64_t limit = four_gibibytes);

// How the program's loader gets a file's bytes.
enum class Feed {
  stream,      // fread from a temporary file
  descriptor,  // read from a temporary file's descriptor, as the program reads result files
  trickle,     // read from a pipe that delivers one byte at a time
};
const char* FeedName(Feed feed);

// Never: the read that would deliver this byte fails.
constexpr std::size_t no_error = static_cast<std::size_t>(-1);

const char* EncodingName(Encoding encoding);

// The bytes of `text` saved in `encoding`. In UTF-16, with the byte-order mark, each byte below 128
// is that code unit, and each other byte one of 128 or more: some in Latin-1, some with the byte of
// a digit, a blank or a line end beside a byte that is not 0, some lone surrogates.
std::string Encode(const std::string& text, Encoding encoding);

// The text that a file's bytes hold, in UTF-8, for the reference to read: the bytes as they are,
// or, after a UTF-16 byte-order mark, each code unit as UTF-8 writes its code point, a lone
// surrogate too, and an odd last byte as U+FFFD.
struct Text {
  std::string utf8;
  // After a UTF-16 mark, for each whole code unit, how many bytes of `utf8` come before it, and
  // one more for the end: where a read error in the file falls in the text. Empty without one.
  std::vector<std::size_t> utf8_at;
};
Text TextOf(const std::string& file);

// Loads `file` saved in `encoding` over `before` with the program's loader, `block_size` bytes at a
// time with the scan of `kernel`, which the processor must run, along `feed`, and `file` in UTF-8
// with ReferenceLoad. Every read from byte `error_at` of the saved file on fails, and the reference
// fails from the same place in the text. Returns "" when the tables and results agree, else a
// report of both.
std::string CompareWithReference(const std::string& file, const LapTable& before,
                                 std::size_t block_size, std::uint64_t limit,
                                 const KernelInfo& kernel, Feed feed = Feed::descriptor,
                                 std::size_t error_at = no_error,
                                 Encoding encoding = Encoding::bytes);

// DatafromFile on top of ReferenceLoad, with the same messages.
bool ReferenceDatafromFile(std::string fname, LapTable& t);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_REFERENCE_LOADER_H
