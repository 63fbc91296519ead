// The download step of one program's turn: its installer from the link into the download
// folder beside the module, the overlay's bar following the transfer.
#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/controls.hpp"
#include "toolkit/page.hpp"

namespace velmora::app {

// current_dir / DOWNLOAD_DIRECTORY / the plain installer file name; the texts are UTF-8.
std::filesystem::path installer_path_in(std::string_view current_dir, std::string_view name,
                                        std::string_view download_link);

// The path as UTF-8 text, with the platform's separators, and back.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

struct InstallerDownload {
    std::string name;
    std::string download_link;
    std::filesystem::path installer_path;
    std::chrono::milliseconds inactivity_timeout;
};

// The progress overlay and its bar, as the download writes them, on the window the
// download is for.
struct DownloadProgress {
    std::shared_ptr<toolkit::Container> overlay;
    std::shared_ptr<toolkit::ProgressBar> bar;
    toolkit::PageRef window;
};

// An installer refused by status, length or link (links as
// platform::HttpAddress::may_serve_code), or one that failed on the way.
class DownloadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Ends once the whole body lies at installer_path, ready to run. Otherwise nothing of it is
// left, an older file at installer_path is deleted and DownloadError says why; PageGone when
// the window goes during the transfer.
QCoro::Task<> download_installer(InstallerDownload download, DownloadProgress progress);

}  // namespace velmora::app
