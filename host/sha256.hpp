// SHA-256 (FIPS 180-4), for the digests an archive's manifest lists. Our own,
// so that both builds hash with the same code and need no crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hex();

  static std::string of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex();
  }

 private:
  void block(const unsigned char* p);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes hashed so far
};

}  // namespace tovra
