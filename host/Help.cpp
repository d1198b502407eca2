/*
 * Builds the text that ofxhost prints for help. It joins a fixed general usage or a fixed intro
 * per command with the option lists that optionHelp produces for each help section. It also adds a
 * limits paragraph computed from the same constants the checks enforce. mainHelp and commandHelp
 * are the entry points. The constants are only concatenated, never formatted, so a command's usage
 * text changes here while its options come from optionHelp.
 */
#include "host/Commands.h"

#include "host/CoreProperties.h"
#include "host/Limits.h"
#include "host/Options.h"

namespace ofxhost {

namespace {

// A raw string literal prints exactly as written, so its own line breaks are the output's.
// mainHelp appends a blank line and the limits paragraph after its final newline.
const char* const kMainHelp = R"(ofxhost: a headless OpenFX host

Usage:
  ofxhost list PATH...                 list the plug-ins in bundles, binaries or folders
  ofxhost describe BUNDLE [options]    print a plug-in's description as JSON
  ofxhost render BUNDLE --output FILE [options]
                                       render frames through a plug-in
  ofxhost run BUNDLE SCRIPT.json [options]
                                       play a script of actions, print a JSON trace
  ofxhost montage OUT.png IN.png... [--columns N] [--labels a,b,...]
                                       tile images into one labelled contact sheet
  ofxhost compare A B [--tolerance T] [--diff D.png]
                                       compare two images channel by channel
  ofxhost serve BUNDLE [options]       show a plug-in live in a web browser, with its
                                       controls, overlay and time line

Run 'ofxhost COMMAND --help' for the options of a command.
Exit codes: 0 success, 1 bad input, 2 a plug-in action failed, 70 the plug-in crashed,
71 the --timeout ran out (compare: 0 the same, 1 different, 2 bad input).
)";

// List takes no host options, so commandHelp returns this text on its own.
const char* const kIntroListHelp = R"(Usage: ofxhost list PATH...

PATH is a bundle folder (X.ofx.bundle), a .ofx binary, or a folder searched
for *.ofx.bundle. Prints one line per plug-in:
  IDENTIFIER  MAJOR.MINOR  LABEL
The label comes from the plug-in's describe action.
)";

// The trailing blank line separates this text from the "Host options:" heading that commandHelp
// appends directly after it.
const char* const kIntroDescribeHelp =
    "Usage: ofxhost describe BUNDLE [options] [--context filter|general|transition|generator]\n"
    "\n"
    "Loads and describes the plug-in, then describes it in each context (or only\n"
    "the one asked for) and prints JSON: the descriptor's properties, and per\n"
    "context the clips and the parameters in definition order, with the page\n"
    "children of each page. Every object also carries its raw properties.\n"
    "\n";

// Ends on the "Render options:" heading because commandHelp appends optionHelp's Render section
// straight after it.
const char* const kIntroRenderHelp =
    "Usage: ofxhost render BUNDLE --output FILE [options]\n"
    "\n"
    "Render options:\n";

// Run accepts the render options, so commandHelp follows this text with a fixed line saying that
// the script's settings override them, then the Render section, the host options and the limits.
const char* const kIntroRunHelp =
    "Usage: ofxhost run BUNDLE SCRIPT.json [options]\n"
    "\n"
    "Plays a script and prints a JSON trace: per action its status, the parameter\n"
    "writes the plug-in made, its messages, edit blocks and draw-suite calls (points,\n"
    "colours and widths rounded to 0.001). The exit code is 2 when an action failed\n"
    "that was not marked \"mayFail\": true.\n"
    "\n"
    "Script: {\"host\": NAME, \"hostProps\": {NAME: VALUE}, \"reject\": [PROP], \"context\": C,\n"
    "         \"size\": [W, H], \"cuda\": bool, \"rowPadding\": N, \"notify\": \"nested\"|\"deferred\",\n"
    "         \"frameRate\": FPS,\n"
    "         \"inputs\": {CLIP: SOURCE}, \"actions\": [ACTION...]}\n"
    "Actions ({\"action\": NAME, ...}):\n"
    "  create                          create the instance\n"
    "  setParam name value [reason] [time] [key]\n"
    "                                  write a parameter, then report it (reason user, plugin\n"
    "                                  or time; default user); key: true sets a key at time\n"
    "  getParam name [time]            read a parameter\n"
    "  changed name [reason]           report a change without writing (e.g. a button press)\n"
    "  render [time] [inputs] [probes: [[X,Y]...]] [output] [scale] [window] [sequential]\n"
    "         [interactive] [checkIdentity]\n"
    "  isIdentity [time]   regionOfDefinition [time]   clipPreferences\n"
    "  beginSequence first last   endSequence first last   purgeCaches\n"
    "  draw [time] [pixelScale]\n"
    "  penDown|penMotion|penUp x y [pixelScale] [time] [pressure]  (image coordinates)\n"
    "  keyDown|keyUp|keyRepeat key [string] [time]  (key: a key symbol number, one\n"
    "                                  character, or a name such as F1, Escape, Left)\n"
    "  gainFocus|loseFocus [time]      sleep ms      setTime time      destroy\n"
    "Every action takes \"mayFail\": true. Command-line host options give the defaults\n"
    "that the script's own settings override.\n"
    "\n";

// Montage, like compare, is returned alone, with no host options and no limits paragraph.
const char* const kIntroMontageHelp =
    "Usage: ofxhost montage OUT.png IN.png... [--columns N] [--labels a,b,...]\n"
    "\n"
    "Tiles images (.png or .exr) into one opaque contact sheet, in rows of N (default 4),\n"
    "each composited, premultiplied, over the grey checkerboard of the PNG previews, with\n"
    "a label under each tile: the given one, else the file's name.\n";

// The exit codes stated here differ from the general ones in the main help, which repeats them in
// brief.
const char* const kIntroCompareHelp =
    "Usage: ofxhost compare A B [--tolerance T] [--diff D.png|D.exr]\n"
    "\n"
    "Compares two images (.exr or .png, the same size) channel by channel. Prints, for\n"
    "R, G, B and A, the largest absolute difference, where it is first met (X,Y with\n"
    "row 0 at the bottom) and the two values there, then one verdict line:\n"
    "  same: largest difference D (C at X,Y) within the tolerance T\n"
    "  different: largest difference D (C at X,Y) beyond the tolerance T\n"
    "NaN equals NaN and an infinity the same infinity; any other value against NaN\n"
    "or an infinity is an infinite difference. Images of different sizes differ.\n"
    "\n"
    "  --tolerance T   the largest difference that is still the same (default 0)\n"
    "  --diff FILE     also write the differences: a .png shows each of R, G, B as its\n"
    "                  channel's difference plus alpha's, scaled so that the largest\n"
    "                  difference is white (identical images are black); a .exr holds\n"
    "                  the absolute differences of the four channels as floats\n"
    "\n"
    "Exit codes: 0 the same within the tolerance, 1 different, 2 bad input (a missing\n"
    "or unreadable file, a bad option).\n";

// Ends on the "Server options:" heading, which commandHelp fills from optionHelp's Serve section,
// followed by the host options and no limits paragraph.
const char* const kIntroServeHelp =
    "Usage: ofxhost serve BUNDLE [options]\n"
    "\n"
    "Starts a web server on this machine and prints the address to open:\n"
    "  ofxhost: serving http://127.0.0.1:PORT/?token=TOKEN\n"
    "The page shows the rendered frame over the checkerboard of the PNG previews,\n"
    "the plug-in's parameters by page and group, a time slider with play, the\n"
    "overlay (draggable with the mouse) and the plug-in's messages. Every request\n"
    "must carry the token and come from the page itself. The plug-in runs in a\n"
    "process of its own: when it crashes or hangs the page says so and it is\n"
    "restarted with the same values. SIGINT or SIGTERM (Ctrl-C) ends the server.\n"
    "The protocol: docs/PREVIEW_PROTOCOL.md.\n"
    "\n"
    "Plug-in options (as for render):\n"
    "  --context C             filter, general, transition or generator\n"
    "  --size WxH              frame size (default: the first file input's size,\n"
    "                          else 960x540)\n"
    "  --input CLIP=SOURCE     an input (see ofxhost render --help)\n"
    "  --param NAME=VALUE      a starting value, applied as a user edit\n"
    "  --frames A:B            the time slider's frames (default 0:99)\n"
    "\n"
    "Server options:\n";

}  // namespace

// The limits a command line is held to, from the constants the checks use.
std::string limitsHelp() {
    // The budget constant is shifted right by 20 bits to print whole MiB, rounding down. For
    // example, a budget of 1073741824 bytes would print 1024, and 1500000 bytes would print 1.
    return "Limits: frame sides up to " + std::to_string(kMaxImageSide) + " pixels, row padding up to " +
           std::to_string(kMaxRowPadding) +
           " bytes.\n"
           "The images of one command (each clip's image, the copy handed to the plug-in and\n"
           "the output's copy, for every instance and every frame rendered at once) must fit\n"
           "the image memory budget of " +
           std::to_string(kImageMemoryBudget >> 20) +
           " MiB; a command line beyond it\n"
           "ends with an error naming the option before any image is made.\n";
}

// kMainHelp is a const char*, so the newline is first made a std::string. Adding the pointer to
// that string then yields a string, whereas adding two raw pointers would not compile.
std::string mainHelp() { return kMainHelp + ("\n" + limitsHelp()); }

std::string commandHelp(Command command) {
    // Built once before the switch and used only by the describe, render, run and serve branches.
    const std::string host = "Host options:\n" + optionHelp(HelpSection::Host, command);
    switch (command) {
        case Command::List:
            return kIntroListHelp;
        case Command::Describe:
            return kIntroDescribeHelp + host;
        case Command::Render:
            // Render gets the fullest help: its own options, the host options, the limits, and the
            // strict profile's text at the end.
            return kIntroRenderHelp + optionHelp(HelpSection::Render, command) + "\n" + host + "\n" + limitsHelp() +
                   strictProfileHelp();
        case Command::Run:
            // std::string is needed because both operands are raw character pointers, which cannot
            // be added to each other. Unlike render, run's help omits the strict profile text.
            return kIntroRunHelp + std::string("Options as for render (the script's settings override them):\n") +
                   optionHelp(HelpSection::Render, command) + "\n" + host + "\n" + limitsHelp();
        case Command::Montage:
            return kIntroMontageHelp;
        case Command::Compare:
            return kIntroCompareHelp;
        case Command::Serve:
            return kIntroServeHelp + optionHelp(HelpSection::Serve, command) + "\n" + host;
    }
    // Reached only when command holds a value outside the listed enumerators, which yields empty
    // help.
    return {};
}

}  // namespace ofxhost
