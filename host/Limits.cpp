/*
 * Checks that a count of float RGBA images fits kImageMemoryBudget and, when it does not, builds a
 * message naming the option, the size and both figures in MiB.
 */
#include "host/Limits.h"

namespace ofxhost {

bool withinImageBudget(const char* option, int width, int height, int rowPadding, std::uint64_t images,
                       std::string& error) {
    // For example, 1920x1080 with no padding is 1920 * 16 * 1080 = 33,177,600 bytes. Three of
    // these are well under 8 GiB / 3. A count of zero always passes.
    const std::uint64_t each = imageBytes(width, height, rowPadding);
    // Divide rather than multiply: the product may not fit in 64 bits.
    if (images == 0 || each <= kImageMemoryBudget / images) return true;
    // The MiB figures are truncated by integer division, so an image just under 1 MiB shows as 0
    // MiB.
    const std::uint64_t mib = 1 << 20;
    error = std::string(option) + ": " + std::to_string(images) + " image(s) of " + std::to_string(width) + "x" +
            std::to_string(height) +
            (rowPadding ? " with " + std::to_string(rowPadding) + " bytes of row padding" : "") + " need " +
            std::to_string(each / mib) + " MiB each, beyond the host's image memory budget of " +
            std::to_string(kImageMemoryBudget / mib) + " MiB";
    return false;
}

}  // namespace ofxhost
