// Shell processes: the exact command line, polling, termination, and what is left running.
#include "platform/shell_process.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "event_loop.hpp"
#include "scratch_home.hpp"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, so a polling condition can call this before
// the file exists.
std::string file_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(ShellProcess, ACommandThatExitsAtOnceIsSeenEnded) {
    const auto process = ShellProcess::start("exit 3");
    EXPECT_GT(process->pid(), 0);
    EXPECT_TRUE(testing::run_until([&] { return process->has_ended(); }, 5s));
    // Asking again gives the same answer.
    EXPECT_TRUE(process->has_ended());
}

TEST(ShellProcess, ARunningShellEndsWhenTerminated) {
    // exec: a child left behind by the shell would hold the test's output open.
    const auto process = ShellProcess::start("exec sleep 30");
    // Gives a shell that wrongly ends early time to do so before the next check.
    testing::process_events(200ms);
    EXPECT_FALSE(process->has_ended());
    process->terminate();
    EXPECT_TRUE(testing::run_until([&] { return process->has_ended(); }, 5s));
    process->terminate();  // an ended shell is left alone
}

// The shell's printf repeats its format for each argument, so the brackets show where the line was
// split: "two words" 'single quoted' x must give three groups, not five. With no argument the
// format is used once, giving [].
TEST(ShellProcess, TheLineReachesTheShellUnchanged) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString output = scratch.filePath("out put.txt");
    // The file name holds a blank, so the redirection works only if these quotes reach the shell
    // intact.
    const std::string target = "\"" + output.toStdString() + "\"";
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", "[plain]"},
        {"\"two words\" 'single quoted' x", "[two words][single quoted][x]"},
        {"\"Программа 1.0\" /S", "[Программа 1.0][/S]"},
        {"a\\ b \"c\\\"d\" '$HOME'", "[a b][c\"d][$HOME]"},
        {"", "[]"},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.arguments);
        const auto process =
            ShellProcess::start("printf '[%s]' " + test_case.arguments + " > " + target);
        ASSERT_TRUE(testing::run_until([&] { return process->has_ended(); }, 5s));
        EXPECT_EQ(file_text(output), test_case.expected);
    }
}

// The path travels in the variable P beside the command line, not within it. Each file is a script
// that writes its own $0 and arguments to the file named by SEEN, so the output shows exactly
// which path was run.
TEST(ShellProcess, APathGivenAsDataReachesTheProgramLiterally) {
    const testing::ScratchHome scratch;
    const QString output = scratch.root() + QStringLiteral("/seen");
    // These names hold substitutions, variables, quotes, separators and a line break, which would
    // change the command or create a PWNED file if a shell evaluated them.
    const std::vector<std::string> file_names = {
        "$(cd ..;touch PWNED).sh",
        "`touch PWNED`.sh",
        "Prog $HOME ${PATH} $0 $$.sh",
        "setup.$(cd;touch$IFS'PWNED_EXT')",
        "%PATH% !PATH! ^& a.sh",
        "say \"hi\" it's; touch PWNED_QUOTE.sh",
        "line\nbreak & touch PWNED_LINE.sh",
        "-n.sh",
    };
    for (const std::string& file_name : file_names) {
        SCOPED_TRACE(file_name);
        const std::string path = scratch.root().toStdString() + "/home/" + file_name;
        QFile installer(QString::fromStdString(path));
        ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
        installer.write("#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\" > \"$SEEN\"\n");
        // Closing flushes the script, and Linux refuses to execute a file that is still open for
        // writing.
        installer.close();
        // The owner needs read permission too, because the interpreter opens the script itself.
        installer.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        // The arguments stay shell text: quoted by the shell's rules, split at blanks.
        const auto process = ShellProcess::start(shell_reference("P") + " '$HOME' two",
                                                 {{"P", path}, {"SEEN", output.toStdString()}});
        ASSERT_TRUE(testing::run_until([&] { return process->has_ended(); }, 5s));

        EXPECT_EQ(file_text(output), "[" + path + "][$HOME][two]");
        EXPECT_EQ(scratch.traces(), std::vector<std::string>());
        // Text left from one name must not stand in for the output of the next.
        QFile::remove(output);
    }
}

TEST(ShellProcess, AValueWithANulCharacterIsRefused) {
    // The explicit length of 3 keeps the NUL and the b; a plain literal would end at the a.
    EXPECT_THROW(ShellProcess::start("true", {{"P", std::string("a\0b", 3)}}), ProcessStartError);
}

TEST(ShellProcess, ADroppedShellKeepsRunning) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString marker = scratch.filePath("done");
    // The handle is dropped while the shell still sleeps, so the marker can appear only if the
    // shell outlives it.
    ShellProcess::start("sleep 0.3; echo finished > \"" + marker.toStdString() + "\"").reset();
    EXPECT_TRUE(testing::run_until([&] { return QFile::exists(marker); }, 5s));
    // The redirection creates the file before echo writes to it, so its text needs a wait of its
    // own.
    EXPECT_TRUE(testing::run_until([&] { return file_text(marker) == "finished\n"; }, 5s));
    // Once the shell has ended its handle frees itself.
    testing::process_events(300ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShellProcess, ALineWithANulCharacterIsRefused) {
    EXPECT_THROW(ShellProcess::start(std::string("echo a\0b", 8)), ProcessStartError);
}

// With no file descriptor left the shell cannot be started.
[[noreturn]] void start_without_file_descriptors() {
    // dup returns the lowest free number. If that is 3, a limit of 3 allows just 0 to 2, which are
    // all taken, so no new descriptor can be opened.
    const int lowest_free = dup(0);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    close(lowest_free);
    setrlimit(RLIMIT_NOFILE, &limit);
    try {
        ShellProcess::start("true");
    } catch (const ProcessStartError& error) {
        // Exit code 0 means a start error with a message, 2 one without, and 1 that no error was
        // thrown.
        _exit(std::string(error.what()).empty() ? 2 : 0);
    }
    _exit(1);
}

// Run in a child process so that the lowered limit stays there.
TEST(ShellProcessDeathTest, AShellThatCannotStartIsAStartError) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime needs file descriptors of its own";
#endif
    // This style runs the test program afresh for the child instead of continuing from a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_file_descriptors(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora::platform
