// Boxes for what goes wrong before the page exists.
#pragma once

#include <string>

namespace tovra::platform {

enum class BoxIcon { Information, Error };

// Shows a modal box titled "tovra journal" with the text, the icon and an OK
// button, and returns when the user closes it. Returns false when no display
// could be opened at all; the text has then been written to standard error.
bool messageBox(const std::string& text, BoxIcon icon);

// Whether a display can be opened for windows at all.
bool canOpenDisplay();

}  // namespace tovra::platform
