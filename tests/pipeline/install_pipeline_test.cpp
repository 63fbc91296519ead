// The installation run end to end on a loopback catalogue: tiny shell installers record how
// they were started, and a fake clock records every sleep the run asks for.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "event_loop.hpp"
#include "log_capture.hpp"
#include "loopback_server.hpp"
#include "scratch_home.hpp"
#include "toolkit/app_runner.hpp"
#include "toolkit/page.hpp"

namespace velmora::testing {
// Declared in LogLine's own namespace so that argument-dependent lookup finds it when GoogleTest
// prints a failed comparison; otherwise a mismatch would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << line.level << ": " << line.text;
}
}  // namespace velmora::testing

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LogCapture;
using testing::run_task;

// The stream is a temporary, so the file is written and closed by the time this returns. Empty
// text still creates the file, which is all the release markers need.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Whether a shell has ended: reaped already, or a zombie nobody has reaped yet.
bool shell_has_ended(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The first three fields of the stat file are the pid, the command in parentheses and the
    // state letter. For a reaped process the file can't be opened, so the extraction fails and
    // that alone gives true; a zombie still has the file, with state Z.
    std::string field, command, state;
    return !(stat >> field >> command >> state) || state == "Z";
}

struct Sleep {
    std::chrono::milliseconds duration;
    std::string status;  // what the overlay said when the sleep began
    // Lets whole vectors of sleeps be compared at once, so a test checks order, length and overlay
    // text in a single expectation.
    bool operator==(const Sleep&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sleep& sleep) {
    return out << sleep.duration.count() << "ms \"" << sleep.status << "\"";
}

// Sleeps are recorded and end as soon as `holds` lets them, so 300 cycles take no time.
struct FakeClock {
    // Not owned. It must be set before the first sleep, because fake_sleep reads the overlay text
    // through it.
    const App* app = nullptr;
    std::vector<Sleep> asked;
    // Called once at the start of a sleep, after it has been recorded. What it throws reaches the
    // code that awaits the sleep.
    std::function<void(const Sleep&)> on_sleep;
    // Asked after each 1 ms tick; true keeps the sleep going. When unset, a sleep lasts a single
    // tick.
    std::function<bool()> holds;

    std::vector<std::chrono::milliseconds> durations() const {
        std::vector<std::chrono::milliseconds> result;
        for (const auto& sleep : asked) {
            result.push_back(sleep.duration);
        }
        return result;
    }
};

// A free coroutine taking the clock by pointer: parameters are copied into the coroutine frame, so
// nothing depends on the lambda that called it still being alive when it resumes.
QCoro::Task<> fake_sleep(FakeClock* clock, std::chrono::milliseconds duration) {
    clock->asked.push_back({duration, clock->app->progress_overlay.status->value()});
    if (clock->on_sleep) {
        clock->on_sleep(clock->asked.back());
    }
    // The tick comes before the question, so even an unheld sleep suspends once and lets the event
    // loop run. Asking first could finish a sleep without giving timers or sockets a turn.
    do {
        co_await QCoro::sleepFor(1ms);
    } while (clock->holds && clock->holds());
}

enum class Installer {
    quick,            // ends at once
    stays,            // runs until released
    replaces_itself,  // leaves a non-empty folder where its file was
    missing,          // not served: the download is refused with 404
    endless,          // its body comes slowly and never ends
};

struct Entry {
    std::string name;
    // An empty string makes the program a manual one; anything else makes it silent, even a lone
    // space. Bravo has \" \" and is expected in the silent group.
    std::string install_args;
    Installer installer;
    std::string extension = "sh";  // of the download link
};

// How a shell started one installer, as the installer saw it.
struct Started {
    std::string name;
    long shell_pid;
    // The third argument of the parent process, which is the text that follows `sh -c`.
    std::string command_line;
    std::string own_path;  // its $0
};

// Fixture shared by the tests below. A test calls start(), then tick(), then install(), which
// drives the run to its end. Files in the scratch folder are the channel to the installers: they
// append to started.txt, wait for release-NAME or release-all, and leave exited-NAME as their last
// act, while the hooks of the fake clock decide when each one may go.
class InstallPipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // The default for all tests: an installer that stays ends during its first one-second
        // sleep. A test that wants something else replaces the hooks after this.
        end_installers_during_sleep(1);
    }
    // Installers outlive their terminated shells: let them go before their folder does.
    void TearDown() override {
        // The next call of the endless content provider then returns false, which ends the
        // response and frees the server thread that is sending it.
        streaming = false;
        write_file(root() / "release-all", "");
        testing::run_until([this] {
            // Read anew on each check. With no installer started the list is empty and the
            // condition holds at once, so tests that start nothing don't wait here.
            const auto runs = started();
            return std::all_of(runs.begin(), runs.end(), [this](const Started& run) {
                return fs::exists(root() / ("exited-" + run.name));
            });
        });
    }

    fs::path root() const { return fs::path(scratch.path().toStdString()); }
    fs::path module_dir() const { return root() / "module"; }
    fs::path installer_path(const std::string& name, const std::string& extension = "sh") const {
        return module_dir() / "downloads" / (name + "." + extension);
    }

    // Builds the shell script served as the installer. The name is put between single quotes and
    // passed to printf as an argument, so `$(...)` or `%PATH%` in it is recorded literally; a name
    // containing a single quote, a tab or a slash would break the script or its marker files.
    std::string script(const Entry& entry) const {
        const std::string marker = (root() / ("exited-" + entry.name)).string();
        std::ostringstream text;
        // $PPID is the shell that ran the installer. Its cmdline separates arguments with NUL
        // bytes, so tr turns them into lines and sed picks the third. The substitution is quoted,
        // which keeps trailing spaces of the command line for the tests that compare them.
        text << "#!/bin/sh\n"
             << "printf '%s\\t%s\\t%s\\t%s\\n' '" << entry.name << "' \"$PPID\" "
             << "\"$(tr '\\0' '\\n' < /proc/$PPID/cmdline | sed -n 3p)\" \"$0\" >> '"
             << (root() / "started.txt").string() << "'\n";
        if (entry.installer == Installer::stays) {
            // Checksum of the script's own file at its start; a second one is taken at its end.
            // Both go on one line of checksums.txt, so a file overwritten during the run shows up
            // as two different values.
            text << "before=$(cksum < \"$0\")\n";
            // Polls for either release file. The count is a backstop: 1500 rounds of 0.02 s let an
            // installer nobody releases end by itself after about 30 seconds.
            text << "i=0\nwhile [ ! -e '" << (root() / ("release-" + entry.name)).string()
                 << "' ] && [ ! -e '" << (root() / "release-all").string()
                 << "' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i + 1)); done\n"
                 << "printf '%s\\t%s\\n' \"$before\" \"$(cksum < \"$0\")\" >> '"
                 << (root() / "checksums.txt").string() << "'\n";
        }
        if (entry.installer == Installer::replaces_itself) {
            // The shell keeps its open script after the rm, so it can put a folder in the same
            // place. The file inside makes a plain, non-recursive removal of that path fail.
            text << "rm -f \"$0\" && mkdir \"$0\" && : > \"$0/left-behind\"\n";
        }
        // Kept as the last line: once the marker exists, the script's entries in started.txt and
        // checksums.txt have been written.
        text << ": > '" << marker << "'\n";
        return text.str();
    }

    // Routes use the index rather than the name, because names in these tests hold spaces, shell
    // syntax and line breaks.
    static std::string installer_route(std::size_t index, const std::string& extension) {
        return "/installers/" + std::to_string(index) + "." + extension;
    }

    std::string catalogue(const std::vector<Entry>& entries) const {
        // Ordered, so that the programs arrive in the order of the entries. A plain json object
        // sorts its keys as text and would put \"10\" before \"2\".
        nlohmann::ordered_json category = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A braced list whose items are all pairs starting with a string becomes a JSON
            // object, not an array.
            category[std::to_string(i)] = {
                {"name", entries[i].name},
                {"description", "Installs " + entries[i].name},
                {"version", "1.0"},
                {"icon_url", server.url("/icons/none.png")},
                {"install_args", entries[i].install_args},
                {"download_link", server.url(installer_route(i, entries[i].extension))},
            };
        }
        return nlohmann::ordered_json{{"Tools", category}}.dump();
    }

    // The order matters: the server has to run before the App asks for its catalogue, and
    // clock.app can be set only once the App exists. The count check stops a test whose catalogue
    // did not load in full.
    void start(const std::vector<Entry>& entries, int timeout_cycles = 5) {
        serve(entries);
        app = make_app(fake_clock(), timeout_cycles, page);
        clock.app = app.get();
        ASSERT_EQ(app->programs.size(), entries.size());
    }

    void serve(const std::vector<Entry>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].installer == Installer::endless) {
                // The escaped dot ends the index, so the route for 1 matches /installers/1.sh but
                // not /installers/10.sh.
                server.server().Get(
                    "/installers/" + std::to_string(i) + R"(\..*)",
                    [this](const httplib::Request&, httplib::Response& res) {
                        // The declared length is 1 << 30 bytes. At 1024 bytes every 5 ms that is
                        // 1,048,576 chunks, or more than 87 minutes, so within a test the body has
                        // no end, while the client still has a total to measure progress against.
                        res.set_content_provider(
                            1 << 30, "application/octet-stream",
                            [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                const std::string chunk(1024, '#');
                                std::this_thread::sleep_for(5ms);  // pacing, not waiting
                                return streaming && sink.write(chunk.data(), chunk.size());
                            });
                    });
            } else if (entries[i].installer != Installer::missing) {
                // A pattern: the extension may hold anything.
                server.server().Get(
                    "/installers/" + std::to_string(i) + R"(\..*)",
                    [body = script(entries[i])](const httplib::Request&, httplib::Response& res) {
                        res.set_content(body, "application/octet-stream");
                    });
            }
        }
        // Built when asked for: the links need the port, known only once the server runs.
        server.server().Get("/api/v1/installers",
                            [this, entries](const httplib::Request&, httplib::Response& res) {
                                res.set_content(catalogue(entries), "application/json");
                            });
        // Started after the routes are in place, so the table of handlers doesn't change while
        // requests are matched against it.
        server.start();
    }

    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    Sleeper fake_clock() {
        return [this](std::chrono::milliseconds duration) {
            return fake_sleep(&clock, duration);
        };
    }

    // One more window on the same catalogue and the same module folder.
    std::shared_ptr<App> make_app(Sleeper sleep, int timeout_cycles, toolkit::Page& window) {
        auto made = std::make_shared<App>(services(std::move(sleep), timeout_cycles));
        // Drives main() to completion, so the program list is filled when the App is handed back.
        run_task(made->main(window));
        return made;
    }

    // Needs a running server, because the URLs contain its port.
    AppServices services(Sleeper sleep, int timeout_cycles) const {
        AppServices services;
        services.base_api_url = server.url("/api/v1/installers");
        services.silent_installation_icon_url = server.url("/icons/auto.png");
        services.module_dir = module_dir();
        services.sleep = std::move(sleep);
        services.installation_timeout_cycles = timeout_cycles;
        services.http_inactivity_timeout = 5s;
        return services;
    }

    // Runs an App in the runner's own window, ticks `names` and installs them, and closes
    // the window once `close_when` holds; returns when the runner does.
    void install_and_close(const std::vector<Entry>& entries, const std::vector<std::string>& names,
                           std::function<bool()> close_when) {
        serve(entries);
        app = std::make_shared<App>(services(fake_clock(), 300));
        clock.app = app.get();
        QTimer closer;
        // Looked at every 5 ms while the runner's event loop turns. The window is tested first, so
        // close_when is not asked when there is no window, and a tick after the close does
        // nothing.
        QObject::connect(&closer, &QTimer::timeout, [this, close_when] {
            const toolkit::Page* window = app->page.get();
            if (window && close_when()) {
                window->window()->close();
            }
        });
        closer.start(5);
        toolkit::run_app(
            [this, names](toolkit::Page& window) { return install_in(window, names); });
    }

    // Takes the names by value so that the coroutine frame has its own copy across suspensions;
    // the window is a reference and has to outlive the run.
    QCoro::Task<> install_in(toolkit::Page& window, std::vector<std::string> names) {
        co_await app->main(window);
        for (const auto& name : names) {
            const auto ticked = program(name);
            // A user's click changes the checkbox first and then raises the event, so the value is
            // set before the handler is called.
            ticked->checkbox->value = true;
            // Named: GCC 12 destroys a braced temporary of a co_await expression twice.
            const toolkit::ControlEvent change{ticked->checkbox};
            co_await ticked->on_selection_changed(change);
        }
        const toolkit::ControlEvent click{app->install_button};
        co_await app->install_programs(click);
    }

    // A downloads folder that was never created counts as empty too, so a run that stopped early
    // passes as well as one that cleaned up.
    bool downloads_empty() const {
        const fs::path folder = module_dir() / "downloads";
        return !fs::exists(folder) || fs::is_empty(folder);
    }

    std::shared_ptr<Program> program(const std::string& name) const {
        for (const auto& candidate : app->programs) {
            if (candidate->name == name) {
                return candidate;
            }
        }
        // Throwing makes a mistyped name fail the test on the spot instead of handing a null
        // program to the caller.
        throw std::invalid_argument("no program " + name);
    }

    // The counterpart of the loop in install_in for tests that are not inside a coroutine: each
    // handler is run to its end before the next box is ticked.
    void tick(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            const auto checkbox = program(name)->checkbox;
            checkbox->value = true;
            run_task(program(name)->on_selection_changed({checkbox}));
        }
    }

    // An exception thrown by the run comes out of this call, which the test with the broken clock
    // relies on.
    void install() { run_task(app->install_programs({}), 30s); }

    // Each installer that stays ends during its n-th one-second sleep (never for 0); a
    // sleep lasts until the installer has started and, when it ends, until its shell has
    // ended, so that the next poll finds it ended.
    void end_installers_during_sleep(int n) {
        clock.on_sleep = [this, n](const Sleep& sleep) {
            // One-second sleeps are the polls of a running installer. The three-second ones show a
            // timeout or failure message and pass straight through.
            if (sleep.duration != 1s) {
                return;
            }
            const std::string marker = "установка ";
            // Both status forms contain the marker, so the rest is the name: \"Ручная установка
            // Alpha\" and \"Автоматическая установка Bravo\" give \"Alpha\" and \"Bravo\". A
            // one-second status without the marker would break this.
            const std::string name = sleep.status.substr(sleep.status.find(marker) + marker.size());
            starting = name;
            // Counted per program, starting at 1, which is why 0 never matches. With n = 2 the
            // first sleep passes without a release, and the second writes the release file and
            // arms `ending`.
            if (++one_second_sleeps[name] == n) {
                write_file(root() / ("release-" + name), "");
                ending = until_gone(name);
            }
        };
        clock.holds = [this] {
            // First stage: hold the sleep until the script has recorded itself. Without it, ticks
            // of 1 ms could use up the time limit before the shell had even begun the installer.
            if (!starting.empty()) {
                const auto names = names_started();
                if (std::find(names.begin(), names.end(), starting) == names.end()) {
                    return true;
                }
                starting.clear();
            }
            // Second stage, for an installer that was released: the sleep goes on until it is
            // gone, then `ending` is cleared so that later sleeps are not held by it.
            if (ending && ending()) {
                ending = nullptr;
            }
            return ending != nullptr;
        };
    }

    // True once the installer has written its last line and its shell has ended.
    std::function<bool()> until_gone(const std::string& name) const {
        return [this, name] {
            // The marker comes first: it is cheap to test and implies that the started.txt line
            // exists. It is not enough alone, because the shell ends a moment after the script it
            // ran.
            if (!fs::exists(root() / ("exited-" + name))) {
                return false;
            }
            const auto runs = started();
            const auto run = std::find_if(runs.begin(), runs.end(),
                                          [&name](const Started& s) { return s.name == name; });
            return run != runs.end() && shell_has_ended(run->shell_pid);
        };
    }

    // Parses the file afresh on each call, so it can be polled. Lines are in the order the
    // installers appended them, so an index is a position in the start order; before the first
    // start there is no file and the result is empty.
    std::vector<Started> started() const {
        std::vector<Started> result;
        std::ifstream in(root() / "started.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Started entry;
            std::string pid;
            std::getline(fields, entry.name, '\t');
            std::getline(fields, pid, '\t');
            std::getline(fields, entry.command_line, '\t');
            std::getline(fields, entry.own_path);
            entry.shell_pid = std::stol(pid);
            result.push_back(entry);
        }
        return result;
    }

    std::vector<std::string> names_started() const {
        std::vector<std::string> names;
        for (const auto& entry : started()) {
            names.push_back(entry.name);
        }
        return names;
    }

    // The run's own log lines: those that name one of the programs.
    std::vector<testing::LogLine> run_log() const {
        std::vector<testing::LogLine> lines;
        for (const auto& line : log.lines()) {
            for (const auto& candidate : app->programs) {
                if (line.text.find(candidate->name) != std::string::npos) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }

    // True when the program's flag and its checkbox agree on being set.
    bool is_ticked(const std::string& name) const {
        return program(name)->selected && program(name)->checkbox->value();
    }

    // Holds after a normal run and after a failed one. The caller passes the label because the
    // Russian noun changes with the number: 0 программ, 1 программу, 2 программы.
    void expect_idle_after_run(const std::string& button_text, bool disabled) const {
        EXPECT_FALSE(app->progress_bar->visible());
        EXPECT_EQ(app->progress_overlay.status->value(), ProgressOverlay::IDLE_STATUS);
        EXPECT_EQ(app->install_button->text(), button_text);
        EXPECT_EQ(app->install_button->disabled(), disabled);
    }

    // Members are destroyed in reverse order, and that is relied on: the App goes before the page
    // and the clock its sleeps point to, the server before the `streaming` flag its handlers read,
    // and the folder last.
    QTemporaryDir scratch;
    std::atomic<bool> streaming = true;  // endless bodies stop once the test is over
    testing::LoopbackServer server;
    LogCapture log;
    FakeClock clock;
    std::map<std::string, int> one_second_sleeps;
    std::string starting;          // the installer whose start is awaited
    std::function<bool()> ending;  // the installer being let go, while its shell goes
    toolkit::Page page;
    std::shared_ptr<App> app;
};

// Silent and manual programs alternate, so the expected order Bravo, Delta, Alpha, Charlie shows
// both that the silent ones come first and that each group keeps its catalogue order.
const std::vector<Entry> four_programs = {
    {"Alpha", "", Installer::stays},
    {"Bravo", " ", Installer::stays},
    {"Charlie", "", Installer::stays},
    {"Delta", "/S --lang ru", Installer::stays},
};

TEST_F(InstallPipelineTest, InstallsSilentProgramsFirstWithTheirExactCommandLines) {
    start(four_programs);
    tick({"Alpha", "Bravo", "Charlie", "Delta"});

    install();

    const auto runs = started();
    ASSERT_EQ(names_started(), (std::vector<std::string>{"Bravo", "Delta", "Alpha", "Charlie"}));
    // The path reaches the shell as data, in a variable; the arguments follow as they are.
    const std::string path = "\"$VELMORA_INSTALLER\"";
    // The path, one space and then the arguments as given: Bravo's single space therefore makes
    // two, and an empty argument string still leaves one trailing space.
    EXPECT_EQ(runs[0].command_line, path + "  ");
    EXPECT_EQ(runs[1].command_line, path + " /S --lang ru");
    EXPECT_EQ(runs[2].command_line, path + " ");
    EXPECT_EQ(runs[3].command_line, path + " ");
    for (const auto& run : runs) {
        EXPECT_EQ(run.own_path, installer_path(run.name).string());
    }
    // One sleep each, since SetUp lets each installer end during its first.
    const std::vector<Sleep> expected_sleeps = {
        {1s, "Автоматическая установка Bravo"},
        {1s, "Автоматическая установка Delta"},
        {1s, "Ручная установка Alpha"},
        {1s, "Ручная установка Charlie"},
    };
    EXPECT_EQ(clock.asked, expected_sleeps);
    for (const auto& entry : four_programs) {
        EXPECT_FALSE(is_ticked(entry.name)) << entry.name;
        EXPECT_FALSE(fs::exists(installer_path(entry.name))) << entry.name;
    }
    EXPECT_EQ(app->progress_overlay.bar->value(), std::nullopt);
    expect_idle_after_run("Установить 0 программ", true);
}

TEST_F(InstallPipelineTest, LogsEveryStepOfEveryTurnInOrder) {
    start(four_programs);
    tick({"Alpha", "Delta"});

    install();

    std::vector<testing::LogLine> expected;
    // Delta has arguments and so comes before Alpha. The six steps of one program are complete
    // before the next begins, giving twelve lines.
    for (const char* name : {"Delta", "Alpha"}) {
        for (const char* prefix :
             {"Started processing ", "Downloading installer for ", "Downloaded installer for ",
              "Installing ", "Removed installer for ", "Finished processing "}) {
            expected.push_back({"debug", std::string(prefix) + name});
        }
    }
    EXPECT_EQ(run_log(), expected);
}

// One row of the polling table, run against a limit of 3 cycles; `sleeps` lists the polls followed
// by the three-second message, if there is one.
struct WaitCase {
    std::string label;
    int ends_during_sleep;  // 0: never
    std::vector<std::chrono::milliseconds> sleeps;
    bool timed_out;
};

// GoogleTest uses this to show the parameter in a failure, instead of its bytes.
void PrintTo(const WaitCase& wait_case, std::ostream* out) {
    *out << wait_case.label;
}

class InstallerWaitTest : public InstallPipelineTest,
                          public ::testing::WithParamInterface<WaitCase> {};

TEST_P(InstallerWaitTest, PollsOncePerSleepAndTerminatesAtTheLimit) {
    const auto& c = GetParam();
    start({{"Echo", "/quiet", Installer::stays}}, 3);
    tick({"Echo"});
    // Replaces the hooks installed by SetUp, and does so before install(), so the first sleep
    // already follows the case.
    end_installers_during_sleep(c.ends_during_sleep);

    install();

    EXPECT_EQ(clock.durations(), c.sleeps);
    EXPECT_EQ(log.contains("warning", "Installation timeout for Echo"), c.timed_out);
    if (c.timed_out) {
        EXPECT_EQ(clock.asked.back().status, "Превышено время установки Echo");
    }
    // Only the shell is tracked: it ends, whether it ended by itself or was terminated.
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(testing::run_until([&] { return shell_has_ended(runs[0].shell_pid); }));
    EXPECT_FALSE(is_ticked("Echo"));
    EXPECT_TRUE(log.contains("debug", "Removed installer for Echo"));
    EXPECT_TRUE(log.contains("debug", "Finished processing Echo"));
}

// With a limit of 3, an installer ending in the second sleep is found by the next poll, after two
// sleeps. One ending in the third has used up the limit, so it is still reported as a timeout and
// the three-second message follows, just as for one that doesn't end.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerWaitTest,
    ::testing::Values(WaitCase{"EndsDuringTheFirstSleep", 1, {1s}, false},
                      WaitCase{"EndsDuringALaterSleep", 2, {1s, 1s}, false},
                      WaitCase{"EndsDuringTheLastSleep", 3, {1s, 1s, 1s, 3s}, true},
                      WaitCase{"NeverEnds", 0, {1s, 1s, 1s, 3s}, true}),
    [](const ::testing::TestParamInfo<WaitCase>& test) { return test.param.label; });

TEST_F(InstallPipelineTest, AQuickInstallerIsNoticedAtTheFirstPollAfterItEnds) {
    start({{"Foxtrot", "", Installer::quick}}, 3);
    tick({"Foxtrot"});
    // Replaces the usual hold: any sleep now lasts until the script and its shell are gone, so the
    // poll after it must see the end.
    clock.holds = [settled = until_gone("Foxtrot")] {
        return !settled();
    };

    install();

    // Zero sleeps is possible too, when the shell has already ended by the first poll.
    EXPECT_LE(clock.asked.size(), 1u);
    EXPECT_FALSE(log.contains("warning", "Installation timeout for Foxtrot"));
    EXPECT_TRUE(log.contains("debug", "Finished processing Foxtrot"));
}

TEST_F(InstallPipelineTest, EachInstallerGetsTheWholeTimeLimit) {
    start({{"Golf", "", Installer::stays}, {"Hotel", "", Installer::stays}}, 3);
    tick({"Golf", "Hotel"});
    end_installers_during_sleep(0);

    install();

    // The count starts again for Hotel: three polls and a message for each program, eight sleeps
    // in all. A limit shared by the run would leave Hotel with fewer.
    EXPECT_EQ(clock.durations(),
              (std::vector<std::chrono::milliseconds>{1s, 1s, 1s, 3s, 1s, 1s, 1s, 3s}));
    EXPECT_TRUE(log.contains("warning", "Installation timeout for Golf"));
    EXPECT_TRUE(log.contains("warning", "Installation timeout for Hotel"));
}

TEST_F(InstallPipelineTest, AFailedDeletionIsLoggedAndTheRunGoesOn) {
    start({{"India", "/S", Installer::replaces_itself}, {"Juliett", "/S", Installer::quick}});
    tick({"India", "Juliett"});

    install();

    const auto errors = log.texts_at("error");
    ASSERT_EQ(errors.size(), 1u);
    // The fixed part ends with a line break; the system's own text for a folder that still has
    // contents follows it. A failed removal doesn't keep the program ticked.
    const std::string prefix = "Failed to remove installer for India:\n";
    EXPECT_EQ(errors[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(errors[0].find("Directory not empty"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.contains("debug", "Finished processing India"));
    EXPECT_TRUE(log.contains("debug", "Finished processing Juliett"));
    EXPECT_FALSE(is_ticked("India"));
    EXPECT_FALSE(is_ticked("Juliett"));
}

TEST_F(InstallPipelineTest, ARefusedDownloadSkipsTheProgramAndKeepsItTicked) {
    start({{"Kilo", "/S", Installer::missing}, {"Lima", "", Installer::quick}});
    tick({"Kilo", "Lima"});

    install();

    EXPECT_EQ(names_started(), std::vector<std::string>{"Lima"});
    EXPECT_TRUE(is_ticked("Kilo"));
    EXPECT_FALSE(is_ticked("Lima"));
    EXPECT_FALSE(log.contains("debug", "Finished processing Kilo"));
    EXPECT_FALSE(log.contains("debug", "Installing Kilo"));
    EXPECT_EQ(log.texts_at("error").size(), 1u);
    // Kilo is silent and so takes the first turn, which puts its failure message at the front of
    // the recorded sleeps.
    EXPECT_EQ(clock.asked.front(), (Sleep{3s, "Не удалось установить Kilo"}));
    EXPECT_FALSE(fs::exists(installer_path("Kilo")));
    expect_idle_after_run("Установить 1 программу", false);
}

TEST_F(InstallPipelineTest, AFailingTurnEndsThatProgramOnlyAndTheRunEndsCleanly) {
    start({{"Mike", "/S", Installer::quick}, {"November", "", Installer::quick}});
    tick({"Mike", "November"});
    fs::create_directories(module_dir());
    // A regular file at this path keeps the downloads folder from being created, so neither the
    // lock nor a download can be made there. The module folder has to exist first for the file to
    // be written.
    write_file(module_dir() / "downloads", "a file where the folder belongs");

    install();

    EXPECT_TRUE(started().empty());
    const auto errors = log.texts_at("error");
    // One error for the lock, after which the run carries on without it, and one for each of the
    // two programs.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("Installing without a lock on ", 0), 0u) << errors[0];
    const std::vector<Sleep> expected_sleeps = {
        {3s, "Не удалось установить Mike"},
        {3s, "Не удалось установить November"},
    };
    EXPECT_EQ(clock.asked, expected_sleeps);
    EXPECT_TRUE(is_ticked("Mike"));
    EXPECT_TRUE(is_ticked("November"));
    expect_idle_after_run("Установить 2 программы", false);
}

TEST_F(InstallPipelineTest, AClickDuringARunStartsNothing) {
    start({{"Oscar", "", Installer::stays}});
    tick({"Oscar"});
    bool second_click_ended_at_once = false;
    // Copied before on_sleep is replaced, because the new hook still has to release Oscar through
    // it.
    const auto first_reaction = clock.on_sleep;
    clock.on_sleep = [&](const Sleep& sleep) {
        auto second = app->install_programs({});
        // A QCoro task runs as soon as it is called, up to its first suspension. Being ready at
        // once means the second click returned without waiting for anything; a real run would
        // still be suspended.
        second_click_ended_at_once = second.isReady();
        first_reaction(sleep);
    };

    install();

    EXPECT_TRUE(second_click_ended_at_once);
    EXPECT_EQ(names_started(), std::vector<std::string>{"Oscar"});
    const auto lines = log.texts_at("debug");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Started processing Oscar"), 1);
}

TEST_F(InstallPipelineTest, AClickWithNothingTickedOnlyShowsAndHidesTheOverlay) {
    start({{"Papa", "", Installer::quick}});

    install();

    EXPECT_TRUE(run_log().empty());
    EXPECT_TRUE(log.texts_at("error").empty());
    EXPECT_TRUE(clock.asked.empty());
    expect_idle_after_run("Установить 0 программ", true);
}

TEST_F(InstallPipelineTest, AnUnexpectedFailureStillRestoresTheWindowAndIsPassedOn) {
    start({{"Quebec", "", Installer::stays}});
    tick({"Quebec"});
    clock.on_sleep = [](const Sleep&) {
        // Thrown inside the fake_sleep coroutine, so it is stored in its task and thrown again
        // where the run awaits the sleep, in the middle of Quebec's turn.
        throw std::logic_error("the clock broke");
    };

    EXPECT_THROW(install(), std::logic_error);

    // The program was not finished, so it stays ticked and the button still offers one
    // installation.
    expect_idle_after_run("Установить 1 программу", false);
    EXPECT_FALSE(fs::exists(installer_path("Quebec")));
    // The run is over, so the next click starts one.
    EXPECT_THROW(install(), std::logic_error);
    const auto lines = log.texts_at("debug");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Started processing Quebec"), 2);
}

TEST_F(InstallPipelineTest, ShellSyntaxInANameOrALinkIsRunAsTheInstallersOwnLiteralPath) {
    // Lives for the whole test. A bare `cd` goes to $HOME, so a command from these names or links
    // that did get executed would leave its file there.
    const testing::ScratchHome home;
    const std::vector<Entry> entries = {
        {"$(cd ..;touch PWNED)", "", Installer::quick},
        {"`touch PWNED`", "/S", Installer::quick},
        {"Prog $HOME ${PATH} $0 $$", "", Installer::quick},
        {"%PATH% !PATH! ^&", "", Installer::quick},
        {"Ext", "", Installer::quick, "$(cd;touch$IFS'PWNED_EXT')"},
    };
    start(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    tick(names);

    install();

    const auto runs = started();
    ASSERT_EQ(runs.size(), entries.size());
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&](const Started& r) { return r.name == entry.name; });
        ASSERT_NE(run, runs.end());
        // Compares the script's own $0 with the path spelled out character by character, so any
        // expansion of the name or the extension would show as a difference.
        EXPECT_EQ(run->own_path, installer_path(entry.name, entry.extension).string());
        EXPECT_FALSE(is_ticked(entry.name));
    }
    EXPECT_EQ(home.traces(), std::vector<std::string>());
    EXPECT_TRUE(log.texts_at("error").empty());
}

TEST_F(InstallPipelineTest, ALineBreakInANameIsEscapedInTheLog) {
    // Holds a real line break and a real escape byte. The installer is not served, so this name
    // reaches the log without having to serve as a script's marker file.
    const std::string name = "Evil\n2026-12-30 12:00:00.000 [error] forged\x1b[2K";
    start({{name, "/S", Installer::missing}});
    tick({name});

    install();

    const std::string escaped = "Evil\\n2026-12-30 12:00:00.000 [error] forged\\x1b[2K";
    EXPECT_TRUE(log.contains("debug", "Started processing " + escaped));
    EXPECT_TRUE(log.contains("debug", "Downloading installer for " + escaped));
    const auto errors = log.texts_at("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to download installer for " + escaped + ": ", 0), 0u)
        << errors[0];
    // Covers all captured lines, not just those about this program, since a raw control character
    // anywhere would split or alter the output.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find_first_of("\n\x1b"), std::string::npos) << line.text;
    }
}

TEST_F(InstallPipelineTest, ASecondWindowOnTheSameFolderWaitsUntilTheFirstRunHasEnded) {
    start({{"Same", "", Installer::stays}});
    toolkit::Page second_page;
    // Its own short sleeps; a time limit it never reaches.
    const auto second =
        make_app([](std::chrono::milliseconds) -> QCoro::Task<> { co_await QCoro::sleepFor(1ms); },
                 1'000'000, second_page);
    const auto second_checkbox = second->programs.at(0)->checkbox;
    // The second App has a program list and checkboxes of its own, so its box is ticked separately
    // from the one tick() handles.
    second_checkbox->value = true;
    run_task(second->programs.at(0)->on_selection_changed({second_checkbox}));
    tick({"Same"});

    // While the first window's installer runs, the second window's run is started; the
    // installer is let go only once that run waits for the folder.
    std::optional<QCoro::Task<>> second_run;
    std::function<bool()> first_gone;
    clock.on_sleep = [&](const Sleep&) {
        // Started once, however many sleeps follow; assigning again would replace a run that is
        // still going.
        if (!second_run) {
            second_run = second->install_programs({});
        }
    };
    // Three stages: wait until the first installer runs and the second run has logged that it is
    // waiting, then write the release file, then hold until the first shell is gone. The release
    // file stays in place, so the second run's installer finds it and ends by itself.
    clock.holds = [&] {
        if (!first_gone) {
            if (names_started().empty() ||
                !log.contains("debug", "Waiting for another run using " +
                                           (module_dir() / "downloads").string())) {
                return true;
            }
            write_file(root() / "release-Same", "");
            first_gone = until_gone("Same");
        }
        return !first_gone();
    };

    install();
    ASSERT_TRUE(second_run.has_value());
    // The task has been suspended since the hook started it; with the first run over it can now
    // take the folder and finish.
    run_task(std::move(*second_run));

    const auto runs = started();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.own_path, installer_path("Same").string());
    }
    // Each installer's file kept its bytes from its start to its end.
    std::ifstream checksums(root() / "checksums.txt");
    std::string before, after;
    int checked = 0;
    while (std::getline(checksums, before, '\t') && std::getline(checksums, after)) {
        EXPECT_EQ(before, after);
        ++checked;
    }
    // Keeps the loop above from passing on an empty or half-written file: both installers must
    // have reported.
    EXPECT_EQ(checked, 2);
    // The second run began its turn only after the first had ended.
    const auto lines = log.texts_at("debug");
    std::vector<std::size_t> starts;
    // lines.size() stands for not found, and only the first match replaces it. If no finish was
    // logged, the value is larger than any start index and the comparison below fails.
    std::size_t first_end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "Started processing Same") {
            starts.push_back(i);
        }
        if (lines[i] == "Finished processing Same" && first_end == lines.size()) {
            first_end = i;
        }
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_LT(first_end, starts[1]);
    EXPECT_FALSE(is_ticked("Same"));
    EXPECT_FALSE(second->programs.at(0)->selected);
    EXPECT_FALSE(fs::exists(installer_path("Same")));
}

// Closing the window mid-turn: the runner returns once the run has unwound, the turn's
// installer is gone and nothing is logged as a failure (the sanitizer build also checks that
// no coroutine frame is left behind).
TEST_F(InstallPipelineTest, ClosingTheWindowDuringADownloadEndsTheRunAndLeavesNoFile) {
    // The bar has a value once the download reports progress, so the window closes with the body
    // partly received.
    install_and_close({{"Sierra", "", Installer::endless}}, {"Sierra"},
                      [this] { return app->progress_overlay.bar->value().has_value(); });

    EXPECT_EQ(app->page.get(), nullptr);
    EXPECT_TRUE(downloads_empty());
    EXPECT_TRUE(started().empty());
    EXPECT_TRUE(log.texts_at("error").empty());
    EXPECT_TRUE(log.contains("debug", "the application stopped: the window is gone"));
    EXPECT_FALSE(log.contains("debug", "Downloaded installer for Sierra"));
}

TEST_F(InstallPipelineTest, ClosingTheWindowDuringAnInstallersWaitEndsItsShellAndDeletesIt) {
    // Waits for the script's own record, so the close falls after the download and the start of
    // the installer.
    install_and_close({{"Tango", "", Installer::stays}}, {"Tango"},
                      [this] { return !names_started().empty(); });

    EXPECT_EQ(app->page.get(), nullptr);
    EXPECT_TRUE(downloads_empty());
    EXPECT_EQ(names_started(), std::vector<std::string>{"Tango"});
    EXPECT_TRUE(log.texts_at("error").empty());
    // The two log checks mark where the turn was cut: the file's removal still happened during
    // unwinding, but the step that logs the end of a turn was not reached.
    EXPECT_TRUE(log.contains("debug", "Removed installer for Tango"));
    EXPECT_FALSE(log.contains("debug", "Finished processing Tango"));
    EXPECT_TRUE(log.contains("debug", "the application stopped: the window is gone"));
}

}  // namespace
}  // namespace velmora::app
