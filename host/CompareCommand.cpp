/*
 * Implements the compare subcommand. It reads two images, reports for each channel the largest
 * difference and where it lies, optionally writes a difference image, and decides same or
 * different against --tolerance. Options are checked before any image is read. Images of different
 * sizes are reported as different without any channel comparison. compareImages supplies the
 * per-channel results that drive both the printed report and the verdict.
 */
#include <cmath>
#include <cstdio>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ImageCompare.h"
#include "host/ImageIO.h"

namespace ofxhost {

namespace {

// Exit codes of compare, which a test script reads.
constexpr int kSame = 0;
constexpr int kDifferent = 1;
// Usage errors, unreadable images and a failed difference write all leave through fail with this
// code.
constexpr int kBadInput = 2;

std::string number(double v) {
    char buf[64];
    // %.9g keeps nine significant digits, which is enough to tell any two floats apart.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string place(const ChannelDifference& c) { return std::to_string(c.x) + "," + std::to_string(c.y); }

// The absolute differences as float RGBA, for a .exr difference file.
ImageBuffer absoluteDifferences(const ImageBuffer& a, const ImageBuffer& b) {
    ImageBuffer out(a.width(), a.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // commandCompare checks that the sizes are equal before calling this, so both images
            // are read at the same coordinates.
            const Pixel pa = a.at(x, y), pb = b.at(x, y);
            auto d = [](float u, float v) { return static_cast<float>(valueDifference(u, v)); };
            out.set(x, y, {d(pa.r, pb.r), d(pa.g, pb.g), d(pa.b, pb.b), d(pa.a, pb.a)});
        }
    return out;
}

}  // namespace

int commandCompare(const Args& args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    std::string error;
    auto fail = [&](const std::string& msg) {
        err << "ofxhost compare: " << msg << "\n";
        return kBadInput;
    };
    if (!parseArgs(args, optionsFor(Command::Compare), parsed, error)) return fail(error);
    if (parsed.has("help")) {
        out << commandHelp(Command::Compare);
        return kSame;
    }
    if (parsed.positional.size() != 2) return fail("expected two images, A and B (see ofxhost compare --help)");
    double tolerance = 0;
    if (parsed.has("tolerance") &&
        (!parseDouble(parsed.get("tolerance"), tolerance) || !std::isfinite(tolerance) || tolerance < 0))
        return fail("--tolerance needs a number of 0 or more, got " + quoteValue(parsed.get("tolerance")));
    const std::string diffPath = parsed.get("diff");
    // The extension is checked before the images are read, so a bad --diff fails without loading
    // anything.
    if (parsed.has("diff") && fileExtension(diffPath) != "png" && fileExtension(diffPath) != "exr")
        return fail("--diff must name a .png or .exr file, got " + quoteValue(diffPath));

    ImageBuffer a, b;
    if (!readImage(parsed.positional[0], a, error) || !readImage(parsed.positional[1], b, error)) return fail(error);
    // No difference file is written in this case, even when --diff is given.
    if (a.width() != b.width() || a.height() != b.height()) {
        out << "different: A is " << a.width() << "x" << a.height() << ", B is " << b.width() << "x" << b.height()
            << "\n";
        return kDifferent;
    }

    const ImageDifference difference = compareImages(a, b);
    for (int c = 0; c < 4; ++c) {
        const ChannelDifference& ch = difference.channels[c];
        out << channelName(c) << " largest " << number(ch.largest);
        if (ch.largest > 0) out << " at " << place(ch) << ": " << number(ch.a) << " vs " << number(ch.b);
        out << "\n";
    }
    if (parsed.has("diff")) {
        const ImageBuffer picture =
            fileExtension(diffPath) == "exr" ? absoluteDifferences(a, b) : differencePicture(a, b, difference);
        // The channel lines are already printed by now, so a failed write still leaves them on out
        // while returning kBadInput.
        if (!writeImage(diffPath, picture, error, PngMode::Raw)) return fail(error);
    }
    const int worst = difference.worstChannel();
    const ChannelDifference& w = difference.channels[worst];
    // Using <= lets the default tolerance of 0 accept identical images.
    const bool within = w.largest <= tolerance;
    out << (within ? "same" : "different") << ": largest difference " << number(w.largest);
    if (w.largest > 0) out << " (" << channelName(worst) << " at " << place(w) << ")";
    out << (within ? " within" : " beyond") << " the tolerance " << number(tolerance) << "\n";
    return within ? kSame : kDifferent;
}

}  // namespace ofxhost
