// The download folder beside the module, shared by every window started from that module:
// one installation run at a time holds it, and each download is written to a file of its
// own that takes the installer's name only once the download is accepted.
#pragma once

#include <QCoro/QCoroTask>
#include <QTemporaryFile>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class QByteArray;
class QLockFile;

namespace velmora::app {

// current_dir / DOWNLOAD_DIRECTORY, with the platform's separators; current_dir is UTF-8.
std::filesystem::path download_folder_in(std::string_view current_dir);

// Makes the folder, and its missing parents, when nothing stands at its path.
void ensure_download_folder(const std::filesystem::path& folder);

// Held by one run for its whole length, so that no other window's download replaces or
// deletes an installer that this run is running.
class DownloadFolderLock {
  public:
    // Makes the folder and waits, without blocking the event loop, until no other run holds
    // it; `on_wait` is awaited once when it has to wait. Then deletes the partial files that
    // a killed run left behind. std::runtime_error when the folder or its lock file cannot
    // be made.
    static QCoro::Task<std::unique_ptr<DownloadFolderLock>> acquire(
        std::filesystem::path folder, std::function<QCoro::Task<>()> on_wait);
    ~DownloadFolderLock();

  private:
    explicit DownloadFolderLock(std::unique_ptr<QLockFile> lock);
    std::unique_ptr<QLockFile> lock_;
};

// At start-up: deletes the partial files that a killed run left behind, unless a run of
// another window holds the folder (they are then its own).
void remove_leftover_downloads(const std::filesystem::path& folder);

// A download on its way, in a fresh file beside its target. Deleted when dropped before
// commit(), so a half-written installer never stands under an installer's name.
class PartialFile {
  public:
    // std::runtime_error with the system's reason when the file cannot be made.
    explicit PartialFile(std::filesystem::path target);

    // Writes all of `data`; std::runtime_error with the system's reason otherwise.
    void write(const QByteArray& data);
    std::filesystem::path path() const;

    // Renames the file over the target. A rename never touches the file that stood there
    // before, so an installer still running from it keeps its own bytes.
    void commit();

  private:
    std::filesystem::path target_;
    QTemporaryFile file_;
};

}  // namespace velmora::app
