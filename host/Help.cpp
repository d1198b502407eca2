#include "host/Commands.h"

namespace ofxhost {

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

Run 'ofxhost COMMAND --help' for the options of a command.
Exit codes: 0 success, 1 bad input, 2 a plug-in action failed, 70 the plug-in crashed,
71 the --timeout ran out.
)";

const char* const kListHelp = R"(Usage: ofxhost list PATH...

PATH is a bundle folder (X.ofx.bundle), a .ofx binary, or a folder searched
for *.ofx.bundle. Prints one line per plug-in:
  IDENTIFIER  MAJOR.MINOR  LABEL
The label comes from the plug-in's describe action.
)";

#define OFXHOST_HOST_OPTIONS                                                                    \
    "Host options:\n"                                                                           \
    "  --host NAME             host name reported to the plug-in (kOfxPropName), e.g.\n"        \
    "                          DaVinciResolve, com.autodesk.flame, uk.co.thefoundry.nuke,\n"    \
    "                          com.blackmagicdesign.Fusion (default: ofxhost)\n"                \
    "  --host-prop NAME=VALUE  override any host property; VALUE is a number, text, or a\n"     \
    "                          comma list (e.g. OfxImageEffectPropSupportsOverlays=0,\n"        \
    "                          OfxImageEffectPropCudaRenderSupported=true)\n"                   \
    "  --reject PROP           refuse plug-in writes of PROP on descriptors (repeatable)\n"     \
    "  --plugin ID|INDEX       which plug-in of the binary (default: the first)\n"              \
    "  --cuda                  offer CUDA rendering; plug-ins that announce it get images\n"    \
    "                          in device memory and a CUDA stream\n"                            \
    "  --row-padding [CLIP=]BYTES\n"                                                            \
    "                          extra bytes after each image row (multiple of 4), for every\n"   \
    "                          clip or for one clip (repeatable)\n"                             \
    "  --top-down              hand out images stored top row first: the data pointer is\n"     \
    "                          the bottom row, the last in memory, with negative row bytes\n"   \
    "  --input-bounds CLIP=X1,Y1,X2,Y2\n"                                                       \
    "                          bounds in pixels of an input image other than the frame's;\n"    \
    "                          pixels beyond the input's frame repeat its edge (repeatable)\n"  \
    "  --rotate-outputs        a fresh output buffer each frame, never at the previous\n"       \
    "                          frame's address (catches plug-ins that keep pointers)\n"         \
    "  --abort-after MS        the abort check answers true MS milliseconds into a render\n"    \
    "  --notify nested|deferred\n"                                                              \
    "                          when the plug-in writes a parameter, report the change\n"        \
    "                          to it inside the write (nested) or after the running\n"          \
    "                          action returns (deferred, the default)\n"                        \
    "  --threads N             threads of the multithread suite (default: all cores); render\n" \
    "                          also renders up to N frames of --frames at once on the\n"        \
    "                          instance when the plug-in declares itself fully safe\n"          \
    "  --timeout SECONDS       end the command when it runs longer, naming the action the\n"    \
    "                          plug-in was in (exit code 71)\n"                                 \
    "  --host-profile strict|lenient\n"                                                         \
    "                          strict: only the core properties are known, optional\n"          \
    "                          suites are left out, mistyped writes fail loudly (the\n"         \
    "                          core set is listed by 'ofxhost render --help')\n"                \
    "  --no-suite NAME         fetchSuite answers null for suite NAME (repeatable)\n"           \
    "  --unknown-prop NAME     answer kOfxStatErrUnknown for property NAME on every\n"          \
    "                          object (repeatable)\n"

const char* const kDescribeHelp =
    "Usage: ofxhost describe BUNDLE [options] [--context filter|general|transition|generator]\n"
    "\n"
    "Loads and describes the plug-in, then describes it in each context (or only\n"
    "the one asked for) and prints JSON: the descriptor's properties, and per\n"
    "context the clips and the parameters in definition order, with the page\n"
    "children of each page. Every object also carries its raw properties.\n"
    "\n" OFXHOST_HOST_OPTIONS;

const char* const kRenderHelp =
    "Usage: ofxhost render BUNDLE --output FILE [options]\n"
    "\n"
    "Render options:\n"
    "  --output FILE           .exr (float RGBA) or .png (8-bit preview, see --png).\n"
    "                          With --frames, '#' runs in FILE become the zero-padded frame\n"
    "                          number; without them '.NNNN' is added before the extension.\n"
    "  --png checker|raw       how a .png shows the pixels: checker (default) composites them,\n"
    "                          premultiplied, over an 8-pixel grey checkerboard into an opaque\n"
    "                          image (colour over zero alpha stays visible); raw writes the\n"
    "                          clamped values as they are, with alpha\n"
    "  --context C             filter, general, transition or generator (default: filter,\n"
    "                          else general, else the plug-in's first)\n"
    "  --size WxH              frame size (default: the first file input's size, else 640x360)\n"
    "  --input CLIP=SOURCE     SOURCE is an image file (.exr, .png; same size as the frame),\n"
    "                          solid:R,G,B,A, gradient (white with alpha ramping 0 to 1 left\n"
    "                          to right, premultiplied), checker (32-pixel opaque white and\n"
    "                          transparent squares), chart (colour patches, half-transparent\n"
    "                          patches, grey and alpha ramps) or none (unconnected).\n"
    "                          Mandatory inputs not named get chart; optional ones none.\n"
    "  --param NAME=VALUE      a number, a comma list for vectors and colours, true/false,\n"
    "                          or text; a choice takes its index (or an option's text).\n"
    "                          Applied after the instance is created, as a user edit.\n"
    "  --time T | --frames A:B time of one frame (default 0), or a range of whole frames\n"
    "                          rendered as a sequence (progress on stderr)\n"
    "  --scale S               render scale (default 1)\n"
    "  --window X1,Y1,X2,Y2    render window in pixels (default: the whole frame)\n"
    "  --probe X,Y             print 'X Y R G B A frame=T' for the output pixel at column X,\n"
    "                          row Y (row 0 at the bottom) of the frame at time T, values\n"
    "                          with %.9g (repeatable)\n"
    "  --timing                print 'ofxhost: time T render MS ms' on stderr for each frame\n"
    "                          (the render action alone)\n"
    "  --instances N           render every frame on N instances side by side (at once\n"
    "                          unless the plug-in declares its renders unsafe) and fail when\n"
    "                          their pixels differ; files and probes come from the first\n"
    "  --no-identity           do not ask is-identity before rendering\n"
    "  --interactive           flag the renders as interactive (sequential is set for --frames)\n"
    "  --trace FILE            write the host's trace (parameter writes, messages …) as JSON\n"
    "\n" OFXHOST_HOST_OPTIONS;

const char* const kRunHelp =
    "Usage: ofxhost run BUNDLE SCRIPT.json [options]\n"
    "\n"
    "Plays a script and prints a JSON trace: per action its status, the parameter\n"
    "writes the plug-in made, its messages and draw-suite calls. The exit code is 2\n"
    "when an action failed that was not marked \"mayFail\": true.\n"
    "\n"
    "Script: {\"host\": NAME, \"hostProps\": {NAME: VALUE}, \"reject\": [PROP], \"context\": C,\n"
    "         \"size\": [W, H], \"cuda\": bool, \"rowPadding\": N, \"notify\": \"nested\"|\"deferred\",\n"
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
    "\n" OFXHOST_HOST_OPTIONS;

const char* const kMontageHelp =
    "Usage: ofxhost montage OUT.png IN.png... [--columns N] [--labels a,b,...]\n"
    "\n"
    "Tiles images (.png or .exr) into one opaque contact sheet, in rows of N (default 4),\n"
    "each composited, premultiplied, over the grey checkerboard of the PNG previews, with\n"
    "a label under each tile: the given one, else the file's name.\n";

}  // namespace ofxhost
