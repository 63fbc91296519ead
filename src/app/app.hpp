// The application controller: one per window.
#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/color_theme.hpp"
#include "app/loop_slices.hpp"
#include "app/program.hpp"
#include "core/catalogue.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/page.hpp"

namespace velmora::app {

// The progress overlay with the two controls a run writes.
struct ProgressOverlay {
    // What the status says while no run is under way.
    static const std::string_view IDLE_STATUS;

    std::shared_ptr<toolkit::Container> container;
    std::shared_ptr<toolkit::Text> status;
    std::shared_ptr<toolkit::ProgressBar> bar;
};

// The error overlay with its text.
struct ErrorOverlay {
    std::shared_ptr<toolkit::Container> container;
    std::shared_ptr<toolkit::Text> text;
};

// What the application takes from outside, so that tests can drive it: the backend, where
// the module lies, and time.
struct AppServices {
    std::string base_api_url;
    std::string silent_installation_icon_url;
    std::filesystem::path module_dir;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
    int installation_timeout_cycles = 0;
    std::chrono::milliseconds http_inactivity_timeout{0};

    // The shipped values: App::BASE_API_URL, SILENT_INSTALLATION_ICON_URL, the recorded
    // module folder, real sleeps, INSTALLATION_TIMEOUT_SECONDS and the HTTP client's
    // default inactivity time-out.
    static AppServices shipped();
};

// Made with std::make_shared: its coroutines hold it while they run, and the handlers on
// its controls hold it weakly.
class App : public std::enable_shared_from_this<App> {
  public:
    static const std::string_view BASE_API_URL;

    App();
    explicit App(AppServices services);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    QCoro::Task<> main(toolkit::Page& page);
    QCoro::Task<> fill_content();
    QCoro::Task<> update_ui();
    QCoro::Task<> install_programs(toolkit::ControlEvent event);
    std::string get_current_dir() const;

    toolkit::PageRef page;  // the window's page, null once it is gone
    std::vector<std::shared_ptr<Program>> programs;
    ColorTheme theme{"#1E88E5", "#1976D2"};
    std::shared_ptr<toolkit::TabStrip> tabs_container;
    std::shared_ptr<toolkit::TextButton> install_button;
    std::shared_ptr<toolkit::Container> progress_bar;
    std::shared_ptr<toolkit::Container> error_message;
    // The same overlays with the controls inside them.
    ProgressOverlay progress_overlay;
    ErrorOverlay error_overlay;

  private:
    // Category name -> its programs, both in catalogue order.
    using ProgramsDict = std::vector<std::pair<std::string, std::vector<std::shared_ptr<Program>>>>;

    // The catalogue, decoded as its text arrives, or nothing after a failure already shown
    // on the error overlay.
    QCoro::Task<std::optional<core::Catalogue>> fetch_catalogue();
    QCoro::Task<ProgramsDict> make_programs(core::Catalogue catalogue);
    QCoro::Task<> build_view(const ProgramsDict& programs_dict);
    void show_load_error(std::string_view text);

    AppServices services_;
    // Loading and building a large catalogue let the loop take turns in between.
    LoopSlices slices_{std::chrono::milliseconds(10)};

    // Installation run
    bool installation_running_ = false;  // a click during a run starts nothing
};

}  // namespace velmora::app
