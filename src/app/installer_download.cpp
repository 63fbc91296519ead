// The download step: link check, folder, one GET in a session of its own, the body copied
// chunk by chunk into a partial file, and the verdict on what arrived: only an accepted
// body takes the installer's name.
#include "app/installer_download.hpp"

#include <charconv>
#include <stdexcept>

#include "app/download_folder.hpp"
#include "app/settings.hpp"
#include "core/installer_files.hpp"
#include "platform/http_address.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

qint64 total_bytes_of(const platform::HttpResponse& response) {
    const std::string text = response.header("content-length", "0");
    qint64 value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < 0) {
        throw std::runtime_error("the content-length \"" + text + "\" is not a byte count");
    }
    return value;
}

// The partial file is unbuffered, so that a full disk gives its reason: the body is written
// in batches, since a system call per read halves the throughput.
constexpr qsizetype write_batch_bytes = 256 * 1024;

// Copies the body into the partial file and gives the number of bytes written.
QCoro::Task<qint64> write_body(platform::HttpResponse& response, PartialFile& file,
                               qint64 total_bytes, DownloadProgress progress) {
    qint64 downloaded_bytes = 0;
    QByteArray batch;
    batch.reserve(write_batch_bytes + DOWNLOAD_CHUNK_SIZE);
    for (;;) {
        const QByteArray chunk = co_await response.read(DOWNLOAD_CHUNK_SIZE);
        if (chunk.isEmpty()) {
            file.write(batch);
            break;
        }
        batch += chunk;
        if (batch.size() >= write_batch_bytes) {
            file.write(batch);
            batch.resize(0);
        }
        progress.window.throw_if_gone();
        downloaded_bytes += chunk.size();
        if (total_bytes > 0) {
            progress.bar->value =
                static_cast<double>(downloaded_bytes) / static_cast<double>(total_bytes);
        }
        progress.overlay->update_in_background();
    }
    co_return downloaded_bytes;
}

// The shell starts a POSIX file only with its execute bit; Windows goes by the extension.
void make_runnable([[maybe_unused]] const fs::path& installer) {
#ifndef _WIN32
    fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace);
#endif
}

// Refuses what the server sent with DownloadError; ends once the whole body is written.
QCoro::Task<> fetch(InstallerDownload download, DownloadProgress progress) {
    // A trusted plain-http link must not redirect the download somewhere untrusted either.
    platform::HttpSettings settings;
    settings.inactivity_timeout = download.inactivity_timeout;
    settings.code_only = true;
    platform::HttpSession session(std::move(settings));
    platform::HttpResponse response = co_await session.get(download.download_link);
    if (response.status() != 200) {
        throw DownloadError("the server answered with status " + std::to_string(response.status()));
    }
    const qint64 total_bytes = total_bytes_of(response);
    PartialFile file(download.installer_path);
    const qint64 downloaded_bytes = co_await write_body(response, file, total_bytes, progress);
    if (response.has_header("content-length") && downloaded_bytes != total_bytes) {
        throw DownloadError("the body held " + std::to_string(downloaded_bytes) + " of " +
                            std::to_string(total_bytes) + " bytes");
    }
    make_runnable(file.path());
    file.commit();
}

// Leaves no stale installer behind; a folder of that name is not ours to delete.
void delete_refused_file(const fs::path& path, const std::string& name) {
    std::error_code unknown;
    const auto status = fs::symlink_status(path, unknown);
    if (!fs::exists(status) || fs::is_directory(status)) {
        return;
    }
    try {
        fs::remove(path);
    } catch (const fs::filesystem_error& error) {
        platform::logger().error("Failed to delete the refused installer for {}: {}",
                                 platform::loggable(name), platform::loggable(error.what()));
    }
}

// Refuses, before any request, a link that may not serve an installer.
void require_code_link(const std::string& link) {
    bool may_serve_code = false;
    try {
        may_serve_code = platform::HttpAddress(link).may_serve_code();
    } catch (const platform::AddressError& error) {
        throw DownloadError(error.what());
    }
    if (!may_serve_code) {
        throw DownloadError("the link is neither https nor on this machine: " + link);
    }
}

// A failure on the way is the download's; a closed window stays what it is.
[[noreturn]] void rethrow_as_download_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const toolkit::PageGone&) {
        throw;
    } catch (const DownloadError&) {
        throw;
    } catch (const std::exception& error) {
        throw DownloadError(error.what());
    }
}

}  // namespace

fs::path installer_path_in(std::string_view current_dir, std::string_view name,
                           std::string_view download_link) {
    return download_folder_in(current_dir) /
           path_from_utf8(core::installer_file_name(name, download_link));
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

QCoro::Task<> download_installer(InstallerDownload download, DownloadProgress progress) {
    auto& log = platform::logger();
    const std::string logged_name = platform::loggable(download.name);
    std::exception_ptr failure;
    try {
        require_code_link(download.download_link);
        ensure_download_folder(download.installer_path.parent_path());
        log.debug("Downloading installer for {}", logged_name);
        co_await fetch(download, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    // The bar's last value reaches the window.
    co_await progress.overlay->update();
    if (failure) {
        delete_refused_file(download.installer_path, download.name);
        rethrow_as_download_error(failure);
    }
    log.debug("Downloaded installer for {}", logged_name);
}

}  // namespace velmora::app
