/*
 * Implements the montage command. It checks that the first positional argument is a .png output
 * and that --columns is from 1 to 100. It then reads every further argument as an image, gives
 * file names to tiles without labels, and writes the sheet from makeMontage. Each failure prints
 * one "ofxhost montage:" line and returns 1.
 */
#include <filesystem>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ImageIO.h"
#include "host/Montage.h"

namespace ofxhost {

int commandMontage(const Args& args, std::ostream& out, std::ostream& err) {
    const OptionSpec accepted = optionsFor(Command::Montage);
    ParsedArgs parsed;
    std::string error;
    auto fail = [&](const std::string& msg) {
        err << "ofxhost montage: " << msg << "\n";
        return 1;
    };
    if (!parseArgs(args, accepted, parsed, error)) return fail(error);
    if (parsed.has("help")) {
        out << commandHelp(Command::Montage);
        return 0;
    }
    if (parsed.positional.size() < 2)
        return fail("expected OUT.png and at least one IN.png (see ofxhost montage --help)");
    const std::string output = parsed.positional[0];
    if (fileExtension(output) != "png") return fail("the contact sheet must be a .png file, got '" + output + "'");
    // Four columns are used unless --columns is given.
    int columns = 4;
    if (parsed.has("columns") && (!parseInt(parsed.get("columns"), columns) || columns < 1 || columns > 100))
        return fail("--columns needs a number from 1 to 100");
    std::vector<std::string> labels;
    if (parsed.has("labels")) labels = splitString(parsed.get("labels"), ',');
    std::vector<ImageBuffer> images;
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        ImageBuffer img;
        // The first image that fails to read ends the whole command.
        if (!readImage(parsed.positional[i], img, error)) return fail(error);
        images.push_back(std::move(img));
    }
    // More labels than images is an error, and fewer labels are padded with empty ones.
    if (labels.size() > images.size())
        return fail("more labels (" + std::to_string(labels.size()) + ") than images (" +
                    std::to_string(images.size()) + ")");
    // A tile without a given label is labelled with its file name.
    labels.resize(images.size());
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].empty()) labels[i] = std::filesystem::path(parsed.positional[i + 1]).filename().string();
    // The sheet is written only after every input has been read and checked.
    if (!writePng(output, makeMontage(images, labels, columns), error)) return fail(error);
    return 0;
}

}  // namespace ofxhost
