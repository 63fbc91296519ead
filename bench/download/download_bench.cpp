// The download step of a 512 MiB installer from a loopback server, side by side with
// `curl -o` and with aiohttp reading 5,120-byte chunks, a task per chunk. Prints the
// throughput of each, the event loop's longest stall and the memory above idle.
#include <httplib.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/installer_download.hpp"
#include "loopback_server.hpp"
#include "toolkit/page.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// In each round the same address is downloaded by three clients in turn: download_installer inside
// this process, then curl and the Python script as child processes. They share one target path, so
// each file is checked for its full size and removed before the next client starts. run_ours
// drives an event loop while a ticker records stalls and the kernel records peak memory. Across
// rounds the speeds keep the best value, but stall and memory keep the worst. A failed download of
// ours ends the program with 1, while a failed curl or aiohttp run is only marked in the output.
constexpr std::size_t installer_size = 512ull << 20;
constexpr double mebibyte = 1024.0 * 1024.0;
constexpr double goal_vs_curl = 1.2;
constexpr double goal_vs_aiohttp = 4.0;
constexpr qint64 goal_stall_ms = 50;
constexpr int rounds = 3;
constexpr double goal_memory_mb = 40.0;

// A reader of 5,120-byte chunks in the common asyncio style: a task per chunk refreshes
// the progress, the way an awaited-nowhere UI update would be started.
constexpr auto aiohttp_reader = R"(
import asyncio, sys, time
import aiohttp

progress = 0.0

async def refresh(value):
    global progress
    progress = value

async def main(url, path):
    tasks = set()
    async with aiohttp.ClientSession() as session:
        async with session.get(url) as response:
            total = int(response.headers.get("content-length", "0"))
            written = 0
            with open(path, "wb") as file:
                while True:
                    chunk = await response.content.read(5120)
                    if not chunk:
                        break
                    file.write(chunk)
                    written += len(chunk)
                    task = asyncio.create_task(refresh(written / total))
                    tasks.add(task)
                    task.add_done_callback(tasks.discard)
    await asyncio.gather(*tasks)

start = time.perf_counter()
asyncio.run(main(sys.argv[1], sys.argv[2]))
print(time.perf_counter() - start)
)";

// Serves the installer from one repeated block, so the server holds no copy of it.
class InstallerServer {
  public:
    // The block is filled before the server starts, so request handlers only ever read it. They
    // capture this, so the object must not move.
    InstallerServer() {
        for (std::size_t i = 0; i < block_.size(); ++i) {
            // The cast keeps the low byte: index 8 gives 255, and index 9 gives 286, which wraps
            // to 30.
            block_[i] = static_cast<char>(i * 31 + 7);
        }
        server_.server().Get("/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                installer_size, "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // The offset is mapped into the block and the piece stops at its end: offset
                    // 300,000 gives start 37,856 and at most 224,288 bytes, and the next call
                    // begins at start 0. Without the limit the write would run past the array.
                    const std::size_t start = offset % block_.size();
                    const std::size_t piece = std::min(length, block_.size() - start);
                    // The result goes back to httplib, where false ends the transfer, for instance
                    // when the client has gone.
                    return sink.write(block_.data() + start, piece);
                });
        });
        server_.start();
    }
    std::string url() const { return server_.url("/setup.exe"); }

  private:
    std::array<char, 256 * 1024> block_{};
    velmora::testing::LoopbackServer server_;
};

// Finds a line such as "VmRSS:   12345 kB" and returns 12345: stol skips the blanks and stops
// before the unit. The field is passed without its colon, and -1 means that it was not found.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Forgets the peak so far: the high-water mark restarts from the current size.
void reset_peak_memory() {
    // The temporary stream is flushed and closed at the end of this statement, so the reset is in
    // force before the next line runs.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double throughput(std::uintmax_t bytes, double seconds) {
    return static_cast<double>(bytes) / mebibyte / seconds;
}

std::uintmax_t size_or_zero(const fs::path& path) {
    std::error_code missing;
    const auto size = fs::file_size(path, missing);
    // On an error file_size returns the largest possible value, not zero, so the error code
    // decides.
    return missing ? 0 : size;
}

struct OurRun {
    double seconds = 0;
    bool accepted = false;
    qint64 longest_stall_ms = 0;
    double memory_above_idle_mb = 0;
};

// Turns the outcome of the download into a flag and wakes the waiting loop on success and on
// DownloadError alike. The flag and the loop are references and must outlive the task.
QCoro::Task<> watch(QCoro::Task<> download, bool& accepted, QEventLoop& loop) {
    try {
        co_await std::move(download);
        accepted = true;
    } catch (const velmora::app::DownloadError&) {
        accepted = false;
    }
    loop.quit();
}

QCoro::Task<> add_to_page(velmora::toolkit::Page& page, velmora::toolkit::ControlPtr control,
                          bool& added, QEventLoop& loop) {
    co_await page.add(std::move(control));
    added = true;
    loop.quit();
}

OurRun run_ours(const std::string& url, const fs::path& target) {
    velmora::toolkit::Page page;
    auto bar = std::make_shared<velmora::toolkit::ProgressBar>();
    auto overlay = std::make_shared<velmora::toolkit::Container>();
    overlay->content = bar;
    {
        QEventLoop loop;
        bool added = false;
        auto adding = add_to_page(page, overlay, added, loop);
        // The task runs as soon as it is called and may finish without suspending. Its quit would
        // then have come before exec, where it has no effect, and exec would wait for good.
        if (!added) {
            loop.exec();
        }
    }
    // The window is shown and its pending events are handled before the idle reading, so that this
    // work is not charged to the download.
    page.window()->show();
    QCoreApplication::processEvents();

    // The idle size is read just before the peak is reset, so the later VmHWM minus this value is
    // the growth during the download.
    const long idle_kib = status_kib("VmRSS");
    reset_peak_memory();

    OurRun run;
    QElapsedTimer since_tick;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart returns the time since the last tick and begins the next gap in one step. Ticks
        // at 10 and 65 ms give gaps of 10 and 55, so 55 is kept; the normal interval of 10 ms is
        // part of the figure.
        run.longest_stall_ms = std::max(run.longest_stall_ms, since_tick.restart());
    });

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    // Started before the download, so work done before the loop first turns counts in the first
    // gap.
    since_tick.start();
    ticker.start();
    const velmora::app::InstallerDownload download{"Benchmark", url, target, 60s};
    auto watching = watch(velmora::app::download_installer(download, {overlay, bar, page.ref()}),
                          run.accepted, loop);
    // Same guard as for added above: a download that is already over has used up its quit.
    if (!watching.isReady()) {
        loop.exec();
    }
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    // The server runs in this process too, so its buffers are part of this figure.
    run.memory_above_idle_mb = static_cast<double>(status_kib("VmHWM") - idle_kib) / 1024.0;
    return run;
}

// Wall-clock seconds of a program run to its end, or a negative number when it failed.
double run_program(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    // Error text goes straight to our own stderr, while standard output stays captured for the
    // caller.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // There is no time limit. waitForFinished also returns false when the program could not be
    // started, so a missing program ends up as -1.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void report(const char* what, double value, const char* unit, const char* relation, double goal) {
    // The first character of the relation sets the direction: 1.3 against ">=" 1.2 is ok, 62
    // against "<=" 50 is MISSED. A value equal to the goal meets it.
    const bool met = relation[0] == '>' ? value >= goal : value <= goal;
    std::printf("  %-28s %10.2f %-5s (goal %s %.1f) %s\n", what, value, unit, relation, goal,
                met ? "ok" : "MISSED");
}

// Seconds that curl took to write the whole installer, or a negative number.
double curl_seconds(const std::string& url, const fs::path& target) {
    const double seconds = run_program(
        "curl", {"-s", "-o", QString::fromStdString(target.string()), QString::fromStdString(url)},
        nullptr);
    // The exit code alone is not enough, because curl without a fail option also exits with 0
    // after saving an error page. The size has to be read before the file is removed.
    const bool whole = size_or_zero(target) == installer_size;
    fs::remove(target);
    return whole ? seconds : -1;
}

// Seconds of the aiohttp transfer as the script itself timed it, or a negative number.
double aiohttp_seconds(const fs::path& script, const std::string& url, const fs::path& target) {
    QString output;
    const bool ran =
        run_program("/usr/bin/python3",
                    {QString::fromStdString(script.string()), QString::fromStdString(url),
                     QString::fromStdString(target.string())},
                    &output) > 0;
    const bool whole = size_or_zero(target) == installer_size;
    fs::remove(target);
    // Output that is not a number converts to 0, which Best::add ignores just like -1.
    return ran && whole ? output.toDouble() : -1;
}

// The best of several rounds, so that a busy machine disturbs the comparison less.
struct Best {
    // Negative until a round succeeds. Rounds of -1, 2.0 and 1.6 leave 1.6, as failed rounds never
    // replace a good one.
    double seconds = -1;
    void add(double round) {
        if (round > 0 && (seconds < 0 || round < seconds)) {
            seconds = round;
        }
    }
    double mib_per_second() const { return seconds > 0 ? throughput(installer_size, seconds) : 0; }
};

}  // namespace

int main(int argc, char** argv) {
    // QApplication chooses its platform when constructed, so the variable must be set before that.
    // A platform or display that is already configured is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    InstallerServer server;
    // The folder is deleted with this object, along with the script and any file left after an
    // early return.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    const fs::path folder = scratch.path().toStdString();
    const fs::path script = folder / "aiohttp_reader.py";
    // The stream closes at the end of the statement, so the script is complete on disk before
    // Python opens it.
    std::ofstream(script) << aiohttp_reader;
    std::printf("download of %zu MiB from %s into %s, best of %d rounds\n", installer_size >> 20,
                server.url().c_str(), folder.c_str(), rounds);
    // Shows the heading before the long rounds even when the output is a pipe and therefore
    // buffered.
    std::fflush(stdout);

    Best ours, curl, aiohttp;
    qint64 longest_stall_ms = 0;
    double memory_above_idle_mb = 0;
    for (int round = 0; round < rounds; ++round) {
        const fs::path target = folder / "installer.exe";
        const OurRun run = run_ours(server.url(), target);
        if (!run.accepted || size_or_zero(target) != installer_size) {
            std::fprintf(stderr, "our download failed\n");
            return 1;
        }
        fs::remove(target);
        ours.add(run.seconds);
        longest_stall_ms = std::max(longest_stall_ms, run.longest_stall_ms);
        memory_above_idle_mb = std::max(memory_above_idle_mb, run.memory_above_idle_mb);
        curl.add(curl_seconds(server.url(), target));
        aiohttp.add(aiohttp_seconds(script, server.url(), target));
    }

    std::printf("  %-28s %10.1f MiB/s\n", "ours (5,120-byte reads)", ours.mib_per_second());
    std::printf("  %-28s %10.1f MiB/s%s\n", "curl -o", curl.mib_per_second(),
                curl.seconds > 0 ? "" : " (failed)");
    std::printf("  %-28s %10.1f MiB/s%s\n", "aiohttp, task per chunk", aiohttp.mib_per_second(),
                aiohttp.seconds > 0 ? "" : " (failed)");
    const auto ratio = [&ours](const Best& other) {
        // With no successful round the ratio is 0, which misses both goals and avoids a division
        // by zero. Otherwise 1200 against 1000 MiB/s gives 1.2.
        return other.seconds > 0 ? ours.mib_per_second() / other.mib_per_second() : 0;
    };
    // A missed goal is a figure to read, not a failed run: the benches after this one still run.
    report("ours / curl", ratio(curl), "x", ">=", goal_vs_curl);
    report("ours / aiohttp", ratio(aiohttp), "x", ">=", goal_vs_aiohttp);
    report("longest event-loop stall", static_cast<double>(longest_stall_ms), "ms",
           "<=", goal_stall_ms);
    report("peak memory above idle", memory_above_idle_mb, "MiB", "<=", goal_memory_mb);
    return 0;
}
