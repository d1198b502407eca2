// The file dialog through a stand-in zenity or kdialog on PATH.

#include "audio/AudioFileDialog.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "AudioTestSupport.h"

namespace {

class FileDialog : public AudioScratchTest {
  protected:
    // A stand-in dialog program in its own folder; it records its arguments.
    std::string program(const std::string& folder, const std::string& name, const std::string& body) {
        std::filesystem::create_directories(dir / folder);
        const std::string path = (dir / folder / name).string();
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << argsFile() << "'; done\n"
                            << body;
        chmod(path.c_str(), 0755);
        return (dir / folder).string();
    }
    std::string argsFile() const { return (dir / "args.txt").string(); }
    std::string args() const {
        std::ifstream in(argsFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(FileDialog, ZenityChoiceComesBackLiterally) {
    const std::string chosen = "/music/$(touch x) it's \"here\".wav";
    const std::string bin = program("bin", "zenity",
                                    "echo 'Gtk-WARNING: no display' >&2\nprintf '%s\\n' '" +
                                        std::string("/music/$(touch x) it'\\''s \"here\".wav") + "'\n");
    const FileDialogResult r = chooseAudioFile(("/nonexistent:" + bin).c_str());
    ASSERT_EQ(r.outcome, FileDialogOutcome::Chosen) << r.message;
    EXPECT_EQ(r.path, chosen);
    EXPECT_EQ(args(),
              "--file-selection\n--title=Select Audio File\n--file-filter=Audio Files (corvane_audio, json, wav, mp3, "
              "flac, aac) | *.corvane_audio *.json *.wav *.mp3 *.flac *.aac\n");
    EXPECT_FALSE(std::filesystem::exists("x"));
}

// Toolkits write warnings on standard error at any time, also after the
// path: the choice still comes back, and the dialog sees no descriptor of
// the host beyond 0-2.
TEST_F(FileDialog, WarningsAfterThePathDoNotLoseTheChoice) {
    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec, as a careless host leaves it
    ASSERT_GE(leaked, 3);
    const std::string bin = program("bin", "zenity",
                                    "[ -e /proc/self/fd/" + std::to_string(leaked) +
                                        " ] && exit 9\n"
                                        "echo /music/a.wav\necho 'Gtk-WARNING: theme parsing error' >&2\n");
    const FileDialogResult r = chooseAudioFile(bin.c_str());
    close(leaked);
    ASSERT_EQ(r.outcome, FileDialogOutcome::Chosen) << r.message;
    EXPECT_EQ(r.path, "/music/a.wav");

    // In a host that ignores SIGCHLD the dialog's status is lost: the path it
    // printed is still the user's choice, and no path is a cancel.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &previous);
    const FileDialogResult lost = chooseAudioFile(bin.c_str());
    const FileDialogResult lostCancel = chooseAudioFile(program("c", "zenity", "exit 1\n").c_str());
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(lost.outcome, FileDialogOutcome::Chosen) << lost.message;
    EXPECT_EQ(lost.path, "/music/a.wav");
    EXPECT_EQ(lostCancel.outcome, FileDialogOutcome::Cancelled) << lostCancel.message;
}

TEST_F(FileDialog, KdialogWhenThereIsNoZenity) {
    const std::string bin = program("kde", "kdialog", "echo /music/a.flac\n");
    const FileDialogResult r = chooseAudioFile(bin.c_str());
    ASSERT_EQ(r.outcome, FileDialogOutcome::Chosen);
    EXPECT_EQ(r.path, "/music/a.flac");
    EXPECT_EQ(args().substr(0, args().find('\n', args().find("--getopenfilename"))),
              "--title\nSelect Audio File\n--getopenfilename");
}

TEST_F(FileDialog, CancelFailureAndAbsence) {
    struct Case {
        const char* body;
        FileDialogOutcome outcome;
    } cases[] = {
        {"exit 1\n", FileDialogOutcome::Cancelled},
        {"exit 5\n", FileDialogOutcome::Unavailable},
        {"echo relative/path.wav\n", FileDialogOutcome::Unavailable},
        {"kill -9 $$\n", FileDialogOutcome::Unavailable},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string bin = program("b" + std::to_string(n++), "zenity", c.body);
        const FileDialogResult r = chooseAudioFile(bin.c_str());
        EXPECT_EQ(r.outcome, c.outcome) << c.body;
        EXPECT_TRUE(r.path.empty());
    }
    EXPECT_EQ(chooseAudioFile((dir / "empty").c_str()).outcome, FileDialogOutcome::Unavailable);
    EXPECT_EQ(chooseAudioFile("").outcome, FileDialogOutcome::Unavailable);
}

}  // namespace
