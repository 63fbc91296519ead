// The download step against a loopback server: what is accepted, what is refused, what
// stays on disk and what the bar is given.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "app/installer_download.hpp"
#include "app/settings.hpp"
#include "download_refusals.hpp"
#include "event_loop.hpp"
#include "log_capture.hpp"
#include "loopback_server.hpp"
#include "toolkit/page.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LogCapture;
using testing::run_task;

constexpr auto octet_stream = "application/octet-stream";

// The letters cycle from a to z, so a body that is cut short or joined in the wrong place is
// unlikely to compare equal. The same size gives the same text, which lets a test rebuild what a
// route sent.
std::string body_of(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

// A missing file gives nullopt and an empty file gives "". The table below needs the difference:
// "/empty" must leave an empty file, a refusal none.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The parent folder must exist already; the temporary stream closes
// at the end of the statement, so the text can be read back at once.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Remembers every value the download gives it; it never reaches the screen.
// Not on the page, so it watches its own writes.
class RecordingBar : public toolkit::ProgressBar {
  public:
    RecordingBar() { watch_writes(); }
    // Watching stops here, while `written` and the override below still exist.
    ~RecordingBar() override { unwatch_writes(); }
    // A copy would not run the constructor that starts the watching, yet its destructor would
    // still stop it.
    RecordingBar(const RecordingBar&) = delete;
    RecordingBar& operator=(const RecordingBar&) = delete;

    std::vector<std::optional<double>> written;

    // Nothing is merged: two equal values in a row make two entries, so the tests can compare the
    // exact sequence.
    void property_changed() override {
        written.push_back(value());
        toolkit::ProgressBar::property_changed();
    }
};

// Each test gets its own folder, server and page. The routes stand for the ways a body can end,
// and download() runs the real step against one of them. The page shows `bar`, but the step is
// handed `recording`, so its writes can be inspected afterwards.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(module_dir.isValid());
        auto& http = server.server();
        http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such installer", "text/plain");
        });
        // Two chunk-sized pieces, far enough apart to arrive as two reads.
        http.Get("/paced", [](const httplib::Request&, httplib::Response& res) {
            // The provider is called again until the promised length is sent. The second call
            // starts at offset DOWNLOAD_CHUNK_SIZE and pauses first; 150 ms stays under the 300 ms
            // inactivity limit that the table uses.
            res.set_content_provider(
                2 * DOWNLOAD_CHUNK_SIZE, octet_stream,
                [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset > 0) {
                        std::this_thread::sleep_for(150ms);
                    }
                    const auto piece =
                        body_of(2 * DOWNLOAD_CHUNK_SIZE).substr(offset, DOWNLOAD_CHUNK_SIZE);
                    return sink.write(piece.data(), piece.size());
                });
        });
        // There is no content-length here, so no fraction can be worked out for the bar. done()
        // sends the closing chunk that marks the body as complete.
        http.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(octet_stream,
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 const auto body = body_of(12'345);
                                                 sink.write(body.data(), body.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
        // With neither a length nor chunks, the closing of the connection is the only end mark, so
        // the step has to accept it as a proper end.
        http.Get("/until-close", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(octet_stream, [](std::size_t, httplib::DataSink& sink) {
                const auto body = body_of(7'000);
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            });
        });
        http.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", octet_stream);
        });
        http.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(10'240, octet_stream,
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         const auto part = body_of(4'000);
                                         sink.write(part.data(), part.size());
                                         return false;  // drops the connection
                                     });
        });
        // Unlike "/chunked" this never calls done(), so the closing chunk is missing and the
        // client can tell the body is incomplete.
        http.Get("/dropped", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(octet_stream,
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 const auto part = body_of(3'000);
                                                 sink.write(part.data(), part.size());
                                                 return false;
                                             });
        });
        // Sends 1,000 of 10,240 bytes and then keeps the connection open in silence, so the
        // download has to end by its inactivity limit. The 10 s deadline bounds the handler if
        // nothing releases it.
        http.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                10'240, octet_stream, [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                    const auto part = body_of(1'000);
                    sink.write(part.data(), part.size());
                    const auto give_up = std::chrono::steady_clock::now() + 10s;
                    while (!released && std::chrono::steady_clock::now() < give_up) {
                        std::this_thread::sleep_for(10ms);
                    }
                    return false;
                });
        });
        // httplib reads the route as a regular expression, so the bar and the full stop are
        // escaped to match literally.
        http.Get("/Setup Tool\\|2\\.sh", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("named oddly", octet_stream);
        });
        // 0.0.0.0 reaches this machine on Linux, but it is not one of its trusted names.
        http.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            // The port is read when the request comes in, after the server has started. The target
            // is a route that would succeed, so a refusal can only come from the address.
            res.set_redirect("http://0.0.0.0:" + std::to_string(server.port()) + "/chunked");
        });
        // The routes are all registered before the server begins to answer.
        server.start();
        overlay->content = bar;
        run_task(page.add(overlay));
    }

    // Lets a "/stalled" handler that is still waiting return at its next 10 ms check instead of at
    // its deadline.
    void TearDown() override { released = true; }

    // The path does not depend on the link a test downloads, so every download in a test aims at
    // the same file.
    fs::path installer_path() const {
        return installer_path_in(module_dir.path().toStdString(), "Setup Tool", "x/setup.exe");
    }

    // False means a DownloadError, whose reason is then in `refused`; another exception passes
    // through and fails the test. Only the table shortens the inactivity limit.
    bool download(const std::string& link, std::chrono::milliseconds inactivity = 5s) {
        const InstallerDownload request{"Setup Tool", link, installer_path(), inactivity};
        return refused.accepted(request, {overlay, recording, page.ref()});
    }

    // Keeps the order of logging, so a test can compare the whole sequence of start and end lines.
    std::vector<std::string> download_lines() const {
        std::vector<std::string> lines;
        for (const auto& text : log.texts_at("debug")) {
            if (text.find("installer for") != std::string::npos) {
                lines.push_back(text);
            }
        }
        return lines;
    }

    QTemporaryDir module_dir;
    testing::LoopbackServer server;
    // Atomic because the test's thread sets it while a handler on a server thread polls it.
    std::atomic<bool> released = false;
    toolkit::Page page;
    std::shared_ptr<toolkit::Container> overlay = std::make_shared<toolkit::Container>();
    std::shared_ptr<toolkit::ProgressBar> bar = std::make_shared<toolkit::ProgressBar>();
    std::shared_ptr<RecordingBar> recording = std::make_shared<RecordingBar>();
    LogCapture log;
    DownloadRefusals refused;
};

using BarValues = std::vector<std::optional<double>>;

struct DownloadCase {
    std::string label;
    std::string path;
    bool accepted;
    // nullopt means no file at all, "" a file of zero bytes.
    std::optional<std::string> file;  // what lies at the installer path afterwards
    // Every value the bar was given; not checked where a cut-off point makes it vary.
    std::optional<BarValues> bar_values;
};

// The bar moves only when a length is known: "/paced" reads one of two chunks (0.5), then both
// (1.0). The chunked rows and the empty body give it nothing.
const std::vector<DownloadCase> download_cases = {
    // A refusal by status reads nothing, so the bar never moves.
    {"not found", "/missing", false, std::nullopt, BarValues{}},
    {"two chunk-sized reads", "/paced", true, body_of(2 * DOWNLOAD_CHUNK_SIZE),
     BarValues{0.5, 1.0}},
    {"chunked, no content-length", "/chunked", true, body_of(12'345), BarValues{}},
    {"ends with the connection, no content-length", "/until-close", true, body_of(7'000),
     BarValues{}},
    {"content-length 0", "/empty", true, "", BarValues{}},
    {"body shorter than its content-length", "/truncated", false, std::nullopt, std::nullopt},
    {"connection dropped mid-body", "/dropped", false, std::nullopt, BarValues{}},
    {"server stops sending", "/stalled", false, std::nullopt, std::nullopt},
};

// The rows share one fixture, so the log and the refusals pile up; each row therefore compares
// counts taken before its download.
TEST_F(DownloadTest, AcceptsOnlyACompleteBodyAndLeavesNothingOfARefusedOne) {
    for (const auto& c : download_cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        // An accepted row leaves its installer behind, which would hide whether a later refusal
        // wrote one.
        fs::remove(installer_path(), ignored);
        recording->written.clear();
        const auto errors_before = log.texts_at("error").size();
        const auto refusals_before = refused.reasons.size();

        // 300 ms is longer than the pause in "/paced" and far shorter than the silence of
        // "/stalled".
        EXPECT_EQ(download(server.url(c.path), 300ms), c.accepted);

        EXPECT_EQ(read_file(installer_path()), c.file);
        if (c.bar_values) {
            EXPECT_EQ(recording->written, *c.bar_values);
        }
        // A refusal reaches the caller as an exception and adds no error line of its own.
        EXPECT_EQ(log.texts_at("error").size(), errors_before);
        if (c.accepted) {
            EXPECT_EQ(refused.reasons.size(), refusals_before);
            // The installer must be executable, and its mode is exactly 0700: nothing for the
            // group or others.
            EXPECT_EQ(fs::status(installer_path()).permissions() & fs::perms::all,
                      fs::perms::owner_all);
        } else {
            // An ASSERT, because back() on an empty vector is undefined.
            ASSERT_EQ(refused.reasons.size(), refusals_before + 1);
            EXPECT_FALSE(refused.reasons.back().empty());
        }
    }
}

// The count is kept under the decoded path, so finding it there once shows that the encoded
// request came back to the same name.
TEST_F(DownloadTest, ALinkWithABlankOrABarIsSentEncodedAndLoads) {
    ASSERT_TRUE(download(server.url("/Setup Tool|2.sh")));
    EXPECT_EQ(read_file(installer_path()), "named oddly");
    EXPECT_EQ(server.request_count("/Setup Tool|2.sh"), 1);
}

// The count of 0 shows that the redirect was refused before a request went to the new address, not
// after its body had come in.
TEST_F(DownloadTest, RefusesARedirectFromATrustedLinkToAnUntrustedAddress) {
    EXPECT_FALSE(download(server.url("/elsewhere")));
    EXPECT_FALSE(fs::exists(installer_path()));
    ASSERT_EQ(refused.reasons.size(), 1u);
    EXPECT_NE(refused.reasons.back().find("untrusted address"), std::string::npos)
        << refused.reasons.back();
    EXPECT_EQ(server.request_count("/chunked"), 0);
}

// "/missing" adds a start line and no end line, hence three lines for two downloads.
TEST_F(DownloadTest, LogsTheStartAndOnlyAnAcceptedEnd) {
    ASSERT_TRUE(download(server.url("/chunked")));
    ASSERT_FALSE(download(server.url("/missing")));
    const std::vector<std::string> expected = {
        "Downloading installer for Setup Tool",
        "Downloaded installer for Setup Tool",
        "Downloading installer for Setup Tool",
    };
    EXPECT_EQ(download_lines(), expected);
}

// The older file is longer (50,000 bytes against 12,345), so a tail left over from it would show
// in the comparison.
TEST_F(DownloadTest, MakesTheFolderAndTruncatesAnOlderFile) {
    ASSERT_TRUE(download(server.url("/empty")));
    ASSERT_TRUE(fs::is_directory(installer_path().parent_path()));
    write_file(installer_path(), body_of(50'000));

    ASSERT_TRUE(download(server.url("/chunked")));
    EXPECT_EQ(read_file(installer_path()), body_of(12'345));
}

// The folder does not exist yet, so a plain file can take its name. The single request shows that
// this failure comes only after the server has been asked.
TEST_F(DownloadTest, APlainFileWhereTheFolderBelongsFailsTheDownloadAndStays) {
    const fs::path folder = installer_path().parent_path();
    write_file(folder, "not a folder");

    EXPECT_FALSE(download(server.url("/chunked")));

    EXPECT_EQ(read_file(folder), "not a folder");
    EXPECT_EQ(refused.reasons.size(), 1u);
    EXPECT_EQ(server.request_count("/chunked"), 1);
}

// These links fail before the start line is logged and before the folder is made, as the last two
// checks show. A blank in the host cannot be parsed, while the blank in a path, tested above, is
// encoded.
TEST_F(DownloadTest, RefusesUntrustedOrUnparseableLinksWithoutAnyRequest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://installers.example/setup.exe", "neither https nor on this machine"},
        {"ftp://127.0.0.1/setup.exe", "not an http or https address"},
        {"file:///bin/sh", "not an http or https address"},
        {"http://exa mple.com/setup.exe", "cannot be parsed"},
    };
    for (const auto& [link, reason] : cases) {
        SCOPED_TRACE(link);
        const auto refusals_before = refused.reasons.size();
        EXPECT_FALSE(download(link));
        ASSERT_EQ(refused.reasons.size(), refusals_before + 1);
        EXPECT_NE(refused.reasons.back().find(reason), std::string::npos) << refused.reasons.back();
    }
    EXPECT_TRUE(download_lines().empty());
    EXPECT_FALSE(fs::exists(installer_path().parent_path()));
}

}  // namespace
}  // namespace velmora::app
