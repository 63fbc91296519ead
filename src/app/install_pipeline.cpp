// The installation run behind the install button: every ticked program in turn downloaded,
// run through the shell within the time limit, unticked and its installer deleted.
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/app.hpp"
#include "app/download_folder.hpp"
#include "app/installer_download.hpp"
#include "core/installer_files.hpp"
#include "platform/logger.hpp"
#include "platform/shell_process.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using ProgramList = std::vector<std::shared_ptr<Program>>;

const std::string FAILURE_STATUS = "Не удалось установить ";
const std::string WAITING_STATUS = "Ожидание окончания другой установки";
// The installer's path reaches the shell in this variable, as data and not as shell text.
constexpr std::string_view INSTALLER_PATH_VARIABLE = "VELMORA_INSTALLER";
constexpr std::chrono::seconds POLL_INTERVAL = 1s;
constexpr std::chrono::seconds NOTICE_PAUSE = 3s;
constexpr std::chrono::milliseconds SHELL_END_POLL_INTERVAL = 10ms;
constexpr int SHELL_END_POLLS = 100;

// The run's list, fixed at the click: ticked programs, silent ones first, each group in
// catalogue order.
ProgramList installation_order(const ProgramList& programs) {
    ProgramList order;
    std::copy_if(programs.begin(), programs.end(), std::back_inserter(order),
                 [](const auto& program) { return program->selected; });
    std::stable_partition(order.begin(), order.end(),
                          [](const auto& program) { return program->has_silent_installation(); });
    return order;
}

// What every turn of one run shares. The run holds its App; the window may go at any
// await, and the run then ends at its next step with PageGone.
struct Run {
    App& app;
    ProgressOverlay overlay;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
    int timeout_cycles;
    std::chrono::milliseconds http_inactivity_timeout;

    QCoro::Task<> show(std::string text) const {
        overlay.status->value = std::move(text);
        co_await overlay.container->update();
        app.page.throw_if_gone();
    }

    QCoro::Task<> pause(std::chrono::milliseconds duration) const {
        co_await sleep(duration);
        app.page.throw_if_gone();
    }
};

// Polls the shell once per sleep until it ends or the limit is reached.
QCoro::Task<> wait_for_shell(const Run& run, platform::ShellProcess& process,
                             const std::string& name) {
    int installation_time = 0;
    for (;;) {
        // The limit comes before the poll: a shell that ends during the last sleep still
        // counts as timed out.
        if (installation_time >= run.timeout_cycles) {
            process.terminate();
            co_await run.show("Превышено время установки " + name);
            platform::logger().warn("Installation timeout for {}", platform::loggable(name));
            co_await run.pause(NOTICE_PAUSE);
            co_return;
        }
        if (process.has_ended()) {
            co_return;
        }
        ++installation_time;
        co_await run.pause(POLL_INTERVAL);
    }
}

// A turn that stops waiting early (the window closed, an unexpected failure) ends the shell
// and lets it go, so that nothing of it outlives the run.
QCoro::Task<> end_shell(platform::ShellProcess& process) {
    process.terminate();
    for (int poll = 0; poll < SHELL_END_POLLS && !process.has_ended(); ++poll) {
        co_await QCoro::sleepFor(SHELL_END_POLL_INTERVAL);
    }
}

// Starts the installer and waits for it within the limit. ProcessStartError when the shell
// cannot even be started.
QCoro::Task<> run_and_wait(const Run& run, std::shared_ptr<Program> program,
                           fs::path installer_path) {
    platform::logger().debug("Installing {}", platform::loggable(program->name.str()));
    const auto process = platform::ShellProcess::start(
        core::installer_command_line(platform::shell_reference(INSTALLER_PATH_VARIABLE),
                                     program->install_args),
        {{std::string(INSTALLER_PATH_VARIABLE), path_text(installer_path)}});
    std::exception_ptr failure;
    try {
        co_await wait_for_shell(run, *process, program->name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await end_shell(*process);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> untick(std::shared_ptr<Program> program) {
    program->checkbox->value = false;
    program->selected = false;
    co_await program->card->update();
}

void remove_installer(const fs::path& installer_path, const std::string& name) {
    auto& log = platform::logger();
    std::error_code error;
    if (fs::remove(installer_path, error)) {
        log.debug("Removed installer for {}", platform::loggable(name));
        return;
    }
    log.error("Failed to remove installer for {}:\n{}", platform::loggable(name),
              platform::loggable(error ? "cannot remove " + path_text(installer_path) + ": " +
                                             error.message()
                                       : "no file at " + path_text(installer_path)));
}

// A turn that failed leaves the program ticked; the user reads why it was skipped.
QCoro::Task<> report_failure(const Run& run, std::string name) {
    co_await run.show(FAILURE_STATUS + name);
    co_await run.pause(NOTICE_PAUSE);
}

QCoro::Task<> install_one(const Run& run, std::shared_ptr<Program> program) {
    auto& log = platform::logger();
    const std::string& name = program->name.str();
    log.debug("Started processing {}", platform::loggable(name));
    co_await run.show("Скачивание " + name);

    InstallerDownload download{
        name, program->download_link,
        installer_path_in(run.app.get_current_dir(), name, program->download_link),
        run.http_inactivity_timeout};
    const fs::path installer_path = download.installer_path;
    DownloadProgress progress{run.overlay.container, run.overlay.bar, run.app.page};
    bool downloaded = false;
    try {
        co_await download_installer(std::move(download), std::move(progress));
        downloaded = true;
    } catch (const DownloadError& error) {
        // The refusal may quote the link or the address it was sent to.
        log.error("Failed to download installer for {}: {}", platform::loggable(name),
                  platform::loggable(error.what()));
    }
    if (!downloaded) {
        co_await report_failure(run, name);
        co_return;
    }

    // From here on the installer is deleted however the turn ends.
    bool installed = false;
    std::exception_ptr failure;
    try {
        run.overlay.bar->value = std::nullopt;
        co_await run.show((program->has_silent_installation() ? "Автоматическая установка "
                                                              : "Ручная установка ") +
                          name);
        co_await run_and_wait(run, program, installer_path);
        installed = true;
        co_await untick(program);
        co_await run.show("Приложение установлено, удаление файлов");
    } catch (const platform::ProcessStartError& error) {
        log.error("Failed to start installer for {}: {}", platform::loggable(name),
                  platform::loggable(error.what()));
    } catch (...) {
        failure = std::current_exception();
    }
    remove_installer(installer_path, name);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!installed) {
        co_await report_failure(run, name);
        co_return;
    }
    log.debug("Finished processing {}", platform::loggable(name));
}

// Holds the download folder for the whole run, so that a run of another window sharing it
// neither replaces nor deletes the installer that this one is running. A folder that cannot
// be locked is logged; the run goes on, and its downloads then tell what is wrong.
QCoro::Task<std::unique_ptr<DownloadFolderLock>> lock_download_folder(const Run& run) {
    const fs::path folder = download_folder_in(run.app.get_current_dir());
    // Named, not built in the co_await expression: GCC 12 destroys such temporaries twice.
    std::function<QCoro::Task<>()> on_wait = [&run, folder]() -> QCoro::Task<> {
        platform::logger().debug("Waiting for another run using {}", path_text(folder));
        co_await run.show(WAITING_STATUS);
    };
    std::unique_ptr<DownloadFolderLock> lock;
    try {
        lock = co_await DownloadFolderLock::acquire(folder, std::move(on_wait));
    } catch (const toolkit::PageGone&) {
        throw;
    } catch (const std::exception& error) {
        platform::logger().error("Installing without a lock on {}: {}", path_text(folder),
                                 error.what());
    }
    co_return lock;
}

QCoro::Task<> install_all(const Run& run, ProgramList order) {
    if (order.empty()) {
        co_return;
    }
    const auto lock = co_await lock_download_folder(run);
    for (const auto& program : order) {
        co_await install_one(run, program);
    }
}

}  // namespace

QCoro::Task<> App::install_programs(toolkit::ControlEvent /*event*/) {
    if (installation_running_) {
        co_return;
    }
    const auto keep = shared_from_this();
    const ProgramList order = installation_order(programs);
    const Run run{*this, progress_overlay, services_.sleep, services_.installation_timeout_cycles,
                  services_.http_inactivity_timeout};
    installation_running_ = true;

    // Whatever happens inside, the overlay goes and the button is recomputed; a failure
    // nobody expected is passed on afterwards.
    std::exception_ptr failure;
    try {
        install_button->text = "Установка программ...";
        install_button->disabled = true;
        progress_bar->visible = true;
        co_await page->update();
        co_await install_all(run, order);
    } catch (...) {
        failure = std::current_exception();
    }
    run.overlay.status->value = std::string(ProgressOverlay::IDLE_STATUS);
    progress_bar->visible = false;
    installation_running_ = false;
    if (page) {
        co_await update_ui();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace velmora::app
