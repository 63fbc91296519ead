// velmora-bench-startup: time from starting velmora to its window being mapped, next to the
// floor (an empty Qt Widgets window), both on a private Xvfb, median of several runs.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Opens a private X server, then starts the floor window and velmora in turn and times each from
// just before its spawn to the map event of its window. The connection asks for events on the root
// window before the first program starts, so no mapping can be missed. Each program is ended and
// waited for before the next begins, so they do not compete. The first rounds are thrown away, and
// the medians of the rest give the ratio. Failures in the helpers are thrown as exceptions, which
// main turns into a message and exit code 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int warm_up_runs = 2;
constexpr int measured_runs = 9;
constexpr auto map_timeout = std::chrono::seconds(30);

pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text(extra_env);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env_text.emplace_back(*entry);  // later duplicates lose: ours come first
    }
    std::vector<char*> arguments, env;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // Pointers are taken only once env_text is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (const auto& entry : env_text) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    // Both arrays have to end in a null pointer, which is how posix_spawnp finds their length.
    arguments.push_back(nullptr);
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments[0], nullptr, nullptr, arguments.data(), env.data()) != 0) {
        throw std::runtime_error("cannot start " + command[0]);
    }
    return pid;
}

// The wait reaps the process and blocks until it is gone, so its shutdown does not run into the
// next measurement.
void end(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// An Xvfb of our own; it reports the display number it picked on a pipe.
struct Xvfb {
    pid_t pid = 0;
    std::string display;

    Xvfb() {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        pid = spawn({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                     "1920x1080x24", "-nolisten", "tcp"},
                    {});
        // With our copy of the write end closed, read returns 0 if Xvfb exits early. Otherwise it
        // would block for ever.
        close(pipe_ends[1]);
        char number[16] = {};
        const ssize_t got = read(pipe_ends[0], number, sizeof number - 1);
        close(pipe_ends[0]);
        if (got <= 0) {
            // A destructor does not run for an object whose constructor throws, so the process is
            // ended here by hand.
            end(pid);
            throw std::runtime_error("Xvfb did not start");
        }
        display = ":" + std::string(number, static_cast<std::size_t>(got));
        // Drops the line end: "99\n" becomes ":99".
        display.erase(display.find_last_not_of('\n') + 1);
    }
    ~Xvfb() { end(pid); }
};

// Waits for the next top-level window to be mapped on the display's root.
bool wait_for_map(Display* display, Clock::time_point deadline) {
    for (;;) {
        // The queue is emptied before polling, because Xlib may already have read events from the
        // socket, and poll would not report those.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // are not counted as the program's window.
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

double time_to_window(Display* display, const std::string& display_name,
                      const std::string& program) {
    XSync(display, True);  // drop what earlier runs left
    const auto start = Clock::now();
    const pid_t pid = spawn({program}, {"DISPLAY=" + display_name, "QT_QPA_PLATFORM=xcb"});
    const bool mapped = wait_for_map(display, start + map_timeout);
    // Taken before the program is ended, so its shutdown is not part of the figure.
    const double elapsed = Milliseconds(Clock::now() - start).count();
    end(pid);
    if (!mapped) {
        throw std::runtime_error(program + " showed no window");
    }
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Nine values give index 4, while an even count gives the mean of the two middle ones. At
    // least one value is needed.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main() {
    try {
        Xvfb server;
        Display* display = XOpenDisplay(server.display.c_str());
        if (display == nullptr) {
            throw std::runtime_error("cannot open display " + server.display);
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        const std::vector<std::pair<std::string, std::string>> programs = {
            {"floor (empty Qt window)", VELMORA_BENCH_FLOOR}, {"velmora", VELMORA_BENCH_HOST}};
        std::vector<std::vector<double>> times(programs.size());
        for (int run = 0; run < warm_up_runs + measured_runs; ++run) {
            // The programs alternate within a round, so a slow spell of the machine touches both
            // and not just one.
            for (std::size_t i = 0; i < programs.size(); ++i) {
                const double elapsed = time_to_window(display, server.display, programs[i].second);
                // Rounds 0 and 1 only warm up, and rounds 2 to 10 give the nine values kept.
                if (run >= warm_up_runs) {
                    times[i].push_back(elapsed);
                }
            }
        }
        XCloseDisplay(display);
        std::printf("start to window mapped, median of %d runs:\n", measured_runs);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            std::printf("  %-26s %7.1f ms\n", programs[i].first.c_str(), median(times[i]));
        }
        // Relies on the order of programs: index 0 is the floor and index 1 is velmora. Medians of
        // 260 and 200 ms would give exactly 1.30.
        const double ratio = median(times[1]) / median(times[0]);
        std::printf("  velmora / floor            %7.2fx (goal: at most 1.30x)\n", ratio);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "velmora-bench-startup: %s\n", failure.what());
        return 1;
    }
}
