// The serve command and its hidden worker, as ofxhost subcommands.
#pragma once

#include "host/Commands.h"

namespace ofxhost::serve {

// 'ofxhost serve BUNDLE [options]': the live preview server.
int commandServe(const Args& args, std::ostream& out, std::ostream& err);
// 'ofxhost serve-worker ...': started by the server, never by hand.
int commandServeWorker(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace ofxhost::serve
