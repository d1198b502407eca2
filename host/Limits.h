// Limits on what a command line may ask of ofxhost, checked before the
// plug-in loads so that a typo ends in a message naming the option rather
// than in an allocation failure or an endless run.
#pragma once

#include <cstdint>
#include <string>

namespace ofxhost {

// Largest frame or image side (files included) and row padding in bytes.
constexpr int kMaxImageSide = 32768;
constexpr int kMaxRowPadding = 1 << 20;
// Highest frame rate (frames per second) the project may be given.
constexpr double kMaxFrameRate = 1000.0;

// Memory budget for the images of a command: every clip's image, the copy
// handed to the plug-in and the output copy, for every instance and every
// frame rendered at once.
constexpr std::uint64_t kImageMemoryBudget = std::uint64_t{8} << 30;

// Bytes of one float RGBA image with padding after each row.
constexpr std::uint64_t imageBytes(int width, int height, int rowPadding) {
    return (static_cast<std::uint64_t>(width) * 16 + static_cast<std::uint64_t>(rowPadding)) *
           static_cast<std::uint64_t>(height);
}

// False with an error naming the option when `images` images of this size
// exceed the budget.
bool withinImageBudget(const char* option, int width, int height, int rowPadding, std::uint64_t images,
                       std::string& error);

}  // namespace ofxhost
