// The demo backend as its users see it: started as a process, read through the HTTP client,
// its installers run through the shell.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "event_loop.hpp"
#include "platform/http_client.hpp"
#include "platform/shell_process.hpp"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

// Tests the demo backend from outside, as a separate process. A DemoBackend object starts it with
// port 0, learns the real address from its first output line and stops it on destruction. The
// fetch coroutines read replies through the project's HTTP client, and run_task drives them from
// the plain test bodies. The installer test also saves served scripts and runs them through
// ShellProcess, then compares the log they write to the record folder.
class DemoBackend {
  public:
    // Returns only once the backend has announced its address, so a test can send requests
    // straight away. Throws if it ends early or prints something else first.
    explicit DemoBackend(QStringList arguments) {
        process_.setProgram(QStringLiteral(VELMORA_DEMO_BACKEND));
        // The test's own options come first, then the fixed ones. Port 0 asks for a free port, so
        // several backends can run side by side.
        process_.setArguments(arguments << "--port"
                                        << "0"
                                        << "--record-dir" << records_.path());
        // Errors go to the test's own output, while standard output stays readable here for the
        // address line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        const bool listening = testing::run_until([this] {
            process_.waitForReadyRead(10);
            // Needs a complete line, not just some bytes. A process that has ended stops the wait
            // early.
            return process_.canReadLine() || process_.state() == QProcess::NotRunning;
        });
        const QByteArray line = process_.readLine().trimmed();
        const QByteArray prefix = "listening on ";
        if (!listening || !line.startsWith(prefix)) {
            throw std::runtime_error("the demo backend did not start: " + line.toStdString());
        }
        // What follows the prefix is the base address, to which url() appends paths that start
        // with a slash.
        base_url_ = line.mid(prefix.size()).toStdString();
    }
    ~DemoBackend() {
        // Closes the finished sessions' connections, which would hold the backend's stop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        process_.terminate();
        // Waits for the end, so the backend is no longer running when its record folder is
        // removed.
        process_.waitForFinished();
    }
    std::string url(const std::string& path) const { return base_url_ + path; }
    const std::string& base_url() const { return base_url_; }
    QString record_path(const QString& name) const { return records_.filePath(name); }

  private:
    // Declared before the process and therefore destroyed after it.
    QTemporaryDir records_;
    QProcess process_;
    std::string base_url_;
};

struct Fetched {
    int status = 0;
    std::string content_type;
    QByteArray body;
};

// The address is taken by value because the coroutine's frame must own it across suspensions;
// callers pass temporaries.
QCoro::Task<Fetched> fetch(std::string url) {
    HttpSession session;
    HttpResponse response = co_await session.get(url);
    Fetched fetched{response.status(), response.header("content-type"), {}};
    // Reads up to 65536 bytes at a time; an empty chunk marks the end of the body.
    for (QByteArray chunk; !(chunk = co_await response.read(1 << 16)).isEmpty();) {
        fetched.body += chunk;
    }
    co_return fetched;
}

// Leaves the body unread, so it gives the status even when the body is cut short or is not JSON.
QCoro::Task<int> fetch_status(std::string url) {
    HttpSession session;
    const HttpResponse response = co_await session.get(url);
    co_return response.status();
}

// A broken body shows up as an exception from json(), after the headers have arrived normally.
QCoro::Task<nlohmann::ordered_json> fetch_json(std::string url) {
    HttpSession session;
    HttpResponse response = co_await session.get(url);
    co_return co_await response.json();
}

// A file that cannot be opened gives an empty text, which then fails the caller's comparison.
std::string file_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The loop checks each record by itself and collects flags and counts; what the catalogue must
// contain as a whole is checked after it.
TEST(DemoBackend, ServesACatalogueWithEveryKindOfProgram) {
    DemoBackend backend({});
    const auto catalogue = run_task(fetch_json(backend.url("/api/v1/installers")));
    std::vector<std::string> categories;
    std::set<QByteArray> icons;
    int programs = 0;
    int silent = 0;
    bool has_empty_category = false;
    bool has_multiline_description = false;
    bool has_empty_description = false;
    for (const auto& [category, records] : catalogue.items()) {
        categories.push_back(category);
        has_empty_category = has_empty_category || records.empty();
        for (const auto& [key, record] : records.items()) {
            SCOPED_TRACE(key);
            ++programs;
            for (const char* member :
                 {"name", "description", "version", "icon_url", "install_args", "download_link"}) {
                // Stops the test before the get calls below could throw on a missing or
                // differently typed member.
                ASSERT_TRUE(record.contains(member) && record[member].is_string()) << member;
            }
            // Any non-empty arguments count as silent, even a single space.
            silent += record["install_args"].get<std::string>().empty() ? 0 : 1;
            const auto description = record["description"].get<std::string>();
            has_empty_description = has_empty_description || description.empty();
            has_multiline_description =
                has_multiline_description || description.find('\n') != std::string::npos;
            const auto icon = run_task(fetch(record["icon_url"].get<std::string>()));
            EXPECT_EQ(icon.status, 200);
            EXPECT_EQ(icon.content_type, "image/png");
            // The set holds the image bytes, so two programs with the same picture leave it
            // smaller than the number of programs.
            icons.insert(icon.body);
            // A search limited to position 0 tests for a prefix: each download must come from this
            // very backend.
            EXPECT_EQ(record["download_link"].get<std::string>().rfind(backend.base_url(), 0), 0);
        }
    }
    EXPECT_GE(categories.size(), 4u);
    EXPECT_NE(std::find(categories.begin(), categories.end(), "Утилиты"), categories.end());
    EXPECT_TRUE(has_empty_category);
    EXPECT_GE(programs, 20);
    EXPECT_GT(silent, 0);
    // Together with the check above, this requires at least one silent and one manual program.
    EXPECT_LT(silent, programs);
    EXPECT_TRUE(has_empty_description);
    EXPECT_TRUE(has_multiline_description);
    EXPECT_EQ(icons.size(), static_cast<std::size_t>(programs)) << "icons are not distinct";

    const auto badge = run_task(fetch(backend.url("/api/v1/installers/resource/icons/auto.png")));
    EXPECT_EQ(badge.status, 200);
    // The first four bytes of the PNG signature.
    EXPECT_TRUE(badge.body.startsWith("\x89PNG"));
    EXPECT_EQ(run_task(fetch(backend.url("/icons/no-such-program.png"))).status, 404);
}

TEST(DemoBackend, InstallersRecordTheirExactCommandLine) {
    DemoBackend backend({"--installer-seconds", "0"});
    struct Case {
        std::string slug;
        std::string arguments;
        std::string recorded_arguments;
    };
    // The brackets in the log show where each argument begins and ends. The quoted "Мои программы"
    // stays one argument despite its space, while a lone space gives no argument at all, just like
    // an empty string.
    const std::vector<Case> cases = {
        {"password-safe", "--target \"Мои программы\" /S", " [--target] [Мои программы] [/S]"},
        {"text-editor", "", ""},
        {"system-monitor", " ", ""},
    };
    std::string expected_log;
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.slug);
        const auto script = run_task(fetch(backend.url("/installers/" + test_case.slug + ".sh")));
        ASSERT_EQ(script.status, 200);
        // The space in the file name makes the quotes in the command below necessary.
        const QString path = backend.record_path(QString::fromStdString(test_case.slug) + " 1.sh");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.body);
        // Closed before it is run: this writes out the buffer, and Linux refuses to execute a file
        // that is open for writing.
        file.close();
        // The shell starts the script by its path, so the owner needs the right to execute it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto shell =
            ShellProcess::start("\"" + path.toStdString() + "\" " + test_case.arguments);
        ASSERT_TRUE(testing::run_until([&] { return shell->has_ended(); }));
        // The log grows with each installer, so the expected text grows too and also fixes the
        // order of the lines.
        expected_log += test_case.slug + " $0=[" + path.toStdString() +
                        "] args:" + test_case.recorded_arguments + "\n";
    }
    EXPECT_EQ(file_text(backend.record_path("installs.log")), expected_log);
}

// Status and body are checked by separate requests, because a truncated reply still begins with a
// normal 200 and fails only when its body is read.
TEST(DemoBackend, ScenariosChangeTheCatalogueReply) {
    struct Case {
        const char* scenario;
        int status;
        const char* failure;  // what reading the body as JSON gives, "" for a catalogue
    };
    const std::vector<Case> cases = {
        {"normal", 200, ""},       {"slow", 200, ""},         {"empty", 200, ""},
        {"server-error", 500, ""}, {"not-json", 200, "json"}, {"truncated", 200, "connection"},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.scenario);
        // The scenario is a start option, so each case gets its own process.
        DemoBackend backend({"--scenario", test_case.scenario, "--delay-ms", "300"});
        const std::string url = backend.url("/api/v1/installers");
        EXPECT_EQ(run_task(fetch_status(url)), test_case.status);
        const std::string failure = test_case.failure;
        if (failure == "json") {
            EXPECT_THROW(run_task(fetch_json(url)), JsonBodyError);
        } else if (failure == "connection") {
            EXPECT_THROW(run_task(fetch_json(url)), ConnectionError);
        } else if (test_case.status == 200) {
            const auto catalogue = run_task(fetch_json(url));
            // Only the "empty" scenario may give an empty catalogue. The std::string makes this a
            // comparison of texts, not of pointers.
            EXPECT_EQ(catalogue.empty(), test_case.scenario == std::string("empty"));
        }
    }
}

TEST(DemoBackend, RefusesABadCommandLine) {
    // A port above 65535, a port that is not a number, an option without its value, an unknown
    // scenario, a negative duration and an unknown option.
    const std::vector<QStringList> bad = {
        {"--port", "70000"},           {"--port", "x1"},    {"--port"}, {"--scenario", "x"},
        {"--installer-seconds", "-1"}, {"--colour", "red"},
    };
    for (const QStringList& arguments : bad) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.start(QStringLiteral(VELMORA_DEMO_BACKEND), arguments);
        // A refused backend has to end by itself; one that went on serving would fail here.
        ASSERT_TRUE(process.waitForFinished());
        EXPECT_EQ(process.exitCode(), 2);
        // Nothing may appear on standard output, where a caller looks for the address line; the
        // usage text belongs to standard error.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains("usage:"));
    }
}

}  // namespace
}  // namespace velmora::platform
