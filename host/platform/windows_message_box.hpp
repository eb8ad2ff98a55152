// How a box is asked of Windows: the flags of MessageBoxW for a text and an icon.
#pragma once

#include <string>

#include "message_box.hpp"

namespace tovra::platform {

unsigned boxFlags(const std::string& text, BoxIcon icon);

}  // namespace tovra::platform
