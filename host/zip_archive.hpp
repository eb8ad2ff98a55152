// Zip archives, a thin layer over minizip (zlib's contrib/minizip, Debian's
// package with its security patches): maintained, in Debian, and the same
// sources serve both builds (the Windows one compiles Debian's source
// package). Files go through our own platform layer (platform/files.hpp), so
// paths are UTF-8 on every system, new files are never made through a link,
// and a failed write reports the system's own words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace tovra::zip {

// A new archive, one entry after another.
class Writer {
 public:
  // Creates the file; anything already under the name makes it fail.
  static Result<Writer> create(const std::string& path);
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();  // abandons an unfinished archive (the caller removes the file)

  // Starts an entry, deflated or stored. `hostSystem` and `attributes` are the
  // zip's "version made by" system (0 DOS, 3 Unix) and external attributes.
  Result<> begin(const std::string& name, bool deflate, int hostSystem = 0, std::uint32_t attributes = 0);
  Result<> write(std::string_view data);
  Result<> end();
  // Writes the central directory, syncs the file to stable storage and closes it.
  Result<> finish();

 private:
  struct State;
  explicit Writer(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// One entry as the central directory lists it. The sizes it claims are never
// trusted: readers count what they inflate.
struct Entry {
  std::string name;       // every byte of the stored name
  int hostSystem = 0;     // "version made by" >> 8
  std::uint32_t attributes = 0;
  bool encrypted = false;
  std::uint64_t position = 0, number = 0;  // where its directory record is
};

class Reader {
 public:
  static Result<Reader> open(const std::string& path);
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // How many entries the archive's end record claims.
  std::uint64_t count();
  // The central directory, stopping with an error past `most` entries.
  Result<std::vector<Entry>> entries(std::size_t most);
  Result<> openEntry(const Entry& entry);
  // Up to `size` inflated bytes of the open entry; 0 at its end.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Closes the open entry; fails when it was read to its end and its CRC differs.
  Result<> closeEntry();
  // Fails, naming two of them, when entries share bytes: a local header that
  // lies within another entry's header or data, or two entries' data that
  // overlap. Reads the local headers only, inflates nothing. An entry whose
  // local header does not read is left to the reading that would fail on it.
  Result<> entriesApart(const std::vector<Entry>& entries);

 private:
  struct State;
  explicit Reader(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace tovra::zip
