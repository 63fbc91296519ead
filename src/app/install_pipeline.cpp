// The installation run behind the install button: every ticked program in turn downloaded,
// run through the shell within the time limit, unticked and its installer deleted.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/app.hpp"
#include "app/installer_download.hpp"
#include "core/installer_files.hpp"
#include "platform/logger.hpp"
#include "platform/shell_process.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using ProgramList = std::vector<std::shared_ptr<Program>>;

const std::string IDLE_STATUS = "Подключение к серверу";
const std::string FAILURE_STATUS = "Не удалось установить ";
constexpr std::chrono::seconds POLL_INTERVAL = 1s;
constexpr std::chrono::seconds NOTICE_PAUSE = 3s;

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

struct Overlay {
    std::shared_ptr<toolkit::Container> container;
    std::shared_ptr<toolkit::Text> status;
    std::shared_ptr<toolkit::ProgressBar> bar;

    static Overlay of(const std::shared_ptr<toolkit::Container>& container) {
        const auto row = toolkit::control_cast<toolkit::Row>(container->content());
        return {container, toolkit::control_cast<toolkit::Text>(row->controls().at(0)),
                toolkit::control_cast<toolkit::ProgressBar>(row->controls().at(1))};
    }

    QCoro::Task<> show(std::string text) const {
        status->value = std::move(text);
        co_await container->update();
    }
};

// What every turn of one run shares.
struct Run {
    App& app;
    Overlay overlay;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
    int timeout_cycles;
    std::chrono::milliseconds http_inactivity_timeout;
};

// Starts the installer and waits, a poll and a sleep per cycle, until it ends or the limit
// is reached. False when the shell cannot even be started.
QCoro::Task<bool> run_and_wait(const Run& run, std::shared_ptr<Program> program,
                               fs::path installer_path) {
    auto& log = platform::logger();
    int installation_time = 0;
    log.debug("Installing {}", program->name);
    std::unique_ptr<platform::ShellProcess> process;
    try {
        process = platform::ShellProcess::start(
            core::installer_command_line(path_text(installer_path), program->install_args));
    } catch (const platform::ProcessStartError& error) {
        log.error("Failed to start installer for {}: {}", program->name, error.what());
        co_return false;
    }
    for (;;) {
        // The limit comes before the poll: a shell that ends during the last sleep still
        // counts as timed out.
        if (installation_time >= run.timeout_cycles) {
            process->terminate();
            co_await run.overlay.show("Превышено время установки " + program->name);
            log.warn("Installation timeout for {}", program->name);
            co_await run.sleep(NOTICE_PAUSE);
            co_return true;
        }
        if (process->has_ended()) {
            co_return true;
        }
        ++installation_time;
        co_await run.sleep(POLL_INTERVAL);
    }
}

QCoro::Task<> untick(std::shared_ptr<Program> program) {
    const auto tile = toolkit::control_cast<toolkit::ListTile>(program->card->content());
    toolkit::control_cast<toolkit::Checkbox>(tile->trailing())->value = false;
    program->selected = false;
    co_await program->card->update();
}

void remove_installer(const fs::path& installer_path, const std::string& name) {
    auto& log = platform::logger();
    try {
        if (!fs::remove(installer_path)) {
            throw std::runtime_error("no file at " + path_text(installer_path));
        }
        log.debug("Removed installer for {}", name);
    } catch (const std::exception& error) {
        log.error("Failed to remove installer for {}:\n{}", name, error.what());
    }
}

// A turn that failed leaves the program ticked; the user reads why it was skipped.
QCoro::Task<> report_failure(const Run& run, std::string name) {
    co_await run.overlay.show(FAILURE_STATUS + name);
    co_await run.sleep(NOTICE_PAUSE);
}

QCoro::Task<> install_one(const Run& run, std::shared_ptr<Program> program) {
    auto& log = platform::logger();
    const std::string& name = program->name;
    log.debug("Started processing {}", name);
    co_await run.overlay.show("Скачивание " + name);

    InstallerDownload download{
        name, program->download_link,
        installer_path_in(run.app.get_current_dir(), name, program->download_link),
        run.http_inactivity_timeout};
    const fs::path installer_path = download.installer_path;
    DownloadProgress progress{run.overlay.container, run.overlay.bar};
    if (!co_await download_installer(std::move(download), std::move(progress))) {
        co_await report_failure(run, name);
        co_return;
    }

    run.overlay.bar->value = std::nullopt;
    co_await run.overlay.show(
        (program->has_silent_installation() ? "Автоматическая установка " : "Ручная установка ") +
        name);
    if (!co_await run_and_wait(run, program, installer_path)) {
        remove_installer(installer_path, name);
        co_await report_failure(run, name);
        co_return;
    }

    co_await untick(program);
    co_await run.overlay.show("Приложение установлено, удаление файлов");
    remove_installer(installer_path, name);
    log.debug("Finished processing {}", name);
}

QCoro::Task<> install_all(const Run& run, ProgramList order) {
    for (const auto& program : order) {
        co_await install_one(run, program);
    }
}

}  // namespace

QCoro::Task<> App::install_programs(toolkit::ControlEvent /*event*/) {
    if (installation_running_) {
        co_return;
    }
    const ProgramList order = installation_order(programs);
    const Run run{*this, Overlay::of(progress_bar), services_.sleep,
                  services_.installation_timeout_cycles, services_.http_inactivity_timeout};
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
    run.overlay.status->value = IDLE_STATUS;
    progress_bar->visible = false;
    installation_running_ = false;
    co_await update_ui();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace velmora::app
