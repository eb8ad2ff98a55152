// Tests compare a Result's outcome as an optional error text: nothing on success.
#pragma once

#include <optional>
#include <string>

#include "result.hpp"

namespace tovra::test {

template <class T>
std::optional<std::string> errorOf(const Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

}  // namespace tovra::test
