// The download folder shared by windows: a download takes the installer's name only once
// accepted, never touching the file a running installer holds; one run at a time holds
// the folder; partial files of a killed run go; a full disk is reported with its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/download_folder.hpp"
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
using testing::run_task;

constexpr auto octet_stream = "application/octet-stream";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Calls `seen` with every value the download gives the bar, while the download runs.
class WatchingBar : public toolkit::ProgressBar {
  public:
    std::function<void()> seen;

    void property_changed() override {
        if (seen) {
            seen();
        }
        toolkit::ProgressBar::property_changed();
    }
};

class DownloadFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        fs::create_directories(module_dir());
        server.server().Get("/new", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(3 * DOWNLOAD_CHUNK_SIZE, 'n'), octet_stream);
        });
        server.server().Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(10'240, octet_stream,
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         const std::string part(4'000, 't');
                                         sink.write(part.data(), part.size());
                                         return false;  // drops the connection
                                     });
        });
        server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(256 * 1024, 'b'), octet_stream);
        });
        server.start();
        overlay->content = bar;
        run_task(page.add(overlay));
    }

    fs::path module_dir() const { return fs::path(scratch.path().toStdString()) / "module"; }
    fs::path folder() const { return download_folder_in(module_dir().string()); }
    fs::path installer() const { return folder() / "Tool.sh"; }

    bool download(const std::string& route) {
        const InstallerDownload request{"Tool", server.url(route), installer(), 5s};
        return refused.accepted(request, {overlay, bar, page.ref()});
    }

    QTemporaryDir scratch;
    testing::LoopbackServer server;
    testing::LogCapture log;
    DownloadRefusals refused;
    toolkit::Page page;
    std::shared_ptr<toolkit::Container> overlay = std::make_shared<toolkit::Container>();
    std::shared_ptr<WatchingBar> bar = std::make_shared<WatchingBar>();
};

TEST_F(DownloadFolderTest, ADownloadReplacesAnInstallerWithoutTouchingTheFileItRunsFrom) {
    fs::create_directories(folder());
    write_file(installer(), "old installer");
    // What a running installer holds: the file that was open when it started.
    const int running = ::open(installer().c_str(), O_RDONLY);
    ASSERT_GE(running, 0);

    // While the body comes in, nothing of it stands under the installer's name; the partial
    // file has a name of its own, if the system gives it one at all.
    std::vector<std::string> installer_meanwhile;
    std::vector<std::string> others_meanwhile;
    bar->seen = [&] {
        installer_meanwhile.push_back(read_file(installer()));
        for (const auto& name : names_in(folder())) {
            if (name != "Tool.sh") {
                others_meanwhile.push_back(name);
            }
        }
    };
    ASSERT_TRUE(download("/new"));

    char held[64] = {};
    const auto length = ::pread(running, held, sizeof held, 0);
    ::close(running);
    EXPECT_EQ(std::string(held, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              "old installer");
    EXPECT_EQ(read_file(installer()), std::string(3 * DOWNLOAD_CHUNK_SIZE, 'n'));
    ASSERT_FALSE(installer_meanwhile.empty());
    for (const auto& text : installer_meanwhile) {
        EXPECT_EQ(text, "old installer");
    }
    for (const auto& name : others_meanwhile) {
        EXPECT_EQ(name.rfind("velmora-partial-", 0), 0u) << name;
    }
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"Tool.sh"});
}

TEST_F(DownloadFolderTest, ARefusedDownloadLeavesNoPartialFile) {
    ASSERT_FALSE(download("/truncated"));
    EXPECT_TRUE(names_in(folder()).empty());
}

TEST_F(DownloadFolderTest, ARunWaitsForTheRunThatHoldsTheFolder) {
    auto first = run_task(DownloadFolderLock::acquire(folder(), [] { return QCoro::Task<>(); }));
    int waits = 0;
    // Waiting is what lets the first run go here; the second then takes the folder.
    auto second = run_task(DownloadFolderLock::acquire(folder(), [&]() -> QCoro::Task<> {
        ++waits;
        first.reset();
        co_return;
    }));
    EXPECT_EQ(waits, 1);
    EXPECT_NE(second, nullptr);
}

TEST_F(DownloadFolderTest, PartialFilesOfAKilledRunGoOnlyWhenNoRunHoldsTheFolder) {
    fs::create_directories(folder());
    for (const char* name : {"velmora-partial-aB3dE9", "Tool.sh", "velmora-partial-x.sh"}) {
        write_file(folder() / name, "left behind");
    }
    const std::vector<std::string> installers = {"Tool.sh", "velmora-partial-x.sh"};
    {
        const auto held =
            run_task(DownloadFolderLock::acquire(folder(), [] { return QCoro::Task<>(); }));
        // Taking the folder cleans it.
        EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"Tool.sh", "velmora-partial-x.sh",
                                                                "velmora-run-lock"}));
        write_file(folder() / "velmora-partial-Zz0099", "this run's own download");
        remove_leftover_downloads(folder());
        EXPECT_TRUE(fs::exists(folder() / "velmora-partial-Zz0099"));
    }
    remove_leftover_downloads(folder());
    EXPECT_EQ(names_in(folder()), installers);
}

// A small file system of its own, so that the disk fills up for real.
class FullDiskTest : public DownloadFolderTest {
  protected:
    void SetUp() override {
        DownloadFolderTest::SetUp();
        if (::mount("tmpfs", module_dir().c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            ::umount2(module_dir().c_str(), MNT_DETACH);
        }
    }
    bool mounted = false;
};

TEST_F(FullDiskTest, AFullDiskIsReportedWithTheSystemsReason) {
    EXPECT_FALSE(download("/big"));

    ASSERT_EQ(refused.reasons.size(), 1u);
    EXPECT_NE(refused.reasons[0].find("No space left on device"), std::string::npos)
        << refused.reasons[0];
    EXPECT_TRUE(names_in(folder()).empty());
}

}  // namespace
}  // namespace velmora::app
