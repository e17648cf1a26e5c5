#pragma once
// What the program prints on its way to the picture, as the tests expect it byte for byte.
#include <string>

namespace support {

// The banner, printed first.
inline const std::string kBanner = "\nTOLVAR v1.0\n\nby Quorvel\n\n";

// The mode menu for a w x h picture up to its question: the banner again, the size and the nine
// modes. The line break that follows the answer is not part of it.
inline std::string mode_menu(int w, int h) {
    return kBanner + "\nYour file has " + std::to_string(w) + "x" + std::to_string(h) + " pixels.\n\n" +
           "1) 320x200\n2) 320x240\n3) 360x200\n4) 360x240\n"
           "5) 360x282  (Unavailable on some monitors)\n"
           "6) 320x400\n7) 320x480\n8) 360x400\n9) 360x480\n\n"
           "Please select a graphics mode...";
}

}  // namespace support
