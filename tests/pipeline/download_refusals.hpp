// Running the download step from a test: whether it accepted the installer, and why not.
#pragma once

#include <string>
#include <vector>

#include "app/installer_download.hpp"
#include "event_loop.hpp"

namespace velmora::app {

class DownloadRefusals {
  public:
    // True once the installer was accepted; a refusal's reason is kept.
    bool accepted(const InstallerDownload& request, const DownloadProgress& progress) {
        try {
            testing::run_task(download_installer(request, progress));
            return true;
        } catch (const DownloadError& error) {
            reasons.emplace_back(error.what());
            return false;
        }
    }

    std::vector<std::string> reasons;
};

}  // namespace velmora::app
