#include "app/download_folder.hpp"

#include <QCoro/QCoroTimer>
#include <QLockFile>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/installer_download.hpp"
#include "app/settings.hpp"
#include "platform/logger.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Neither name holds a full stop, and every installer's name does: a download can never
// take their place.
constexpr std::string_view LOCK_FILE_NAME = "velmora-run-lock";
constexpr std::string_view PARTIAL_FILE_PREFIX = "velmora-partial-";
// Nothing signals that a lock file was let go, so a waiting run looks again this often.
constexpr auto LOCK_POLL_INTERVAL = 200ms;

QString qt_path(const fs::path& path) {
    return QString::fromStdString(path_text(path));
}

std::unique_ptr<QLockFile> lock_file_in(const fs::path& folder) {
    auto lock = std::make_unique<QLockFile>(qt_path(folder / LOCK_FILE_NAME));
    // Only a dead owner makes a lock stale: a run may hold it far longer than a minute.
    lock->setStaleLockTime(0);
    return lock;
}

bool is_partial_file_name(const std::string& name) {
    return name.starts_with(PARTIAL_FILE_PREFIX) && name.find('.') == std::string::npos;
}

void remove_partial_files(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error) ||
            !is_partial_file_name(path_text(entry.path().filename()))) {
            continue;
        }
        if (!fs::remove(entry.path(), error) && error) {
            platform::logger().warn("cannot delete the partial download {}: {}",
                                    path_text(entry.path()), error.message());
        }
    }
}

std::runtime_error lock_error(const QLockFile& lock) {
    return std::runtime_error(lock.error() == QLockFile::PermissionError
                                  ? "no permission to make its lock file"
                                  : "its lock file cannot be made");
}

std::runtime_error file_error(std::string_view what, const fs::path& path, const QFile& file) {
    return std::runtime_error(std::string(what) + " " + path_text(path) + ": " +
                              file.errorString().toStdString());
}

}  // namespace

fs::path download_folder_in(std::string_view current_dir) {
    auto folder = path_from_utf8(current_dir) / path_from_utf8(DOWNLOAD_DIRECTORY);
    folder.make_preferred();
    return folder;
}

void ensure_download_folder(const fs::path& folder) {
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
    }
}

QCoro::Task<std::unique_ptr<DownloadFolderLock>> DownloadFolderLock::acquire(
    fs::path folder, std::function<QCoro::Task<>()> on_wait) {
    ensure_download_folder(folder);
    auto lock = lock_file_in(folder);
    bool waited = false;
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            throw lock_error(*lock);
        }
        if (!waited) {
            waited = true;
            co_await on_wait();
        }
        co_await QCoro::sleepFor(LOCK_POLL_INTERVAL);
    }
    remove_partial_files(folder);
    co_return std::unique_ptr<DownloadFolderLock>(new DownloadFolderLock(std::move(lock)));
}

DownloadFolderLock::DownloadFolderLock(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) {}

DownloadFolderLock::~DownloadFolderLock() = default;

void remove_leftover_downloads(const fs::path& folder) {
    std::error_code unknown;
    if (!fs::is_directory(folder, unknown)) {
        return;
    }
    const auto lock = lock_file_in(folder);
    if (lock->tryLock(0)) {
        remove_partial_files(folder);
    }
}

PartialFile::PartialFile(fs::path target)
    : target_(std::move(target)),
      file_(qt_path(target_.parent_path() / PARTIAL_FILE_PREFIX) + QStringLiteral("XXXXXX")) {
    // Unbuffered: a buffered QFile reports a full disk as "Unknown error".
    if (!static_cast<QFile&>(file_).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        throw file_error("cannot make a partial file for", target_, file_);
    }
}

void PartialFile::write(const QByteArray& data) {
    // An unbuffered write may write less than asked; the next call then gives the reason.
    for (qsizetype done = 0; done < data.size();) {
        const qint64 written = file_.write(data.constData() + done, data.size() - done);
        if (written <= 0) {
            throw file_error("cannot write the download of", target_, file_);
        }
        done += static_cast<qsizetype>(written);
    }
}

fs::path PartialFile::path() const {
    return path_from_utf8(file_.fileName().toStdString());
}

void PartialFile::commit() {
    const fs::path written = path();
    file_.close();
    fs::rename(written, target_);
    file_.setAutoRemove(false);
}

}  // namespace velmora::app
