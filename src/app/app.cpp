// The application controller: construction, the window and its four working controls.
#include "app/app.hpp"

#include <QCoro/QCoroTimer>
#include <utility>

#include "app/download_folder.hpp"
#include "app/module_location.hpp"
#include "app/settings.hpp"
#include "platform/http_client.hpp"
#include "toolkit/colors.hpp"

namespace velmora::app {

namespace {

using namespace toolkit;

// Wraps the library's awaitable in a Task, the type that AppServices::sleep has to return.
QCoro::Task<> sleep_for(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

std::shared_ptr<TabStrip> make_tab_strip(const ColorTheme& theme) {
    auto tab_strip = std::make_shared<TabStrip>();
    tab_strip->selected_index = 0;
    tab_strip->animation_duration = 300;
    tab_strip->scrollable = true;
    tab_strip->expand = true;
    tab_strip->label_color = theme.primary;
    tab_strip->indicator_color = theme.primary;
    return tab_strip;
}

// The button starts disabled to agree with its text, which announces zero programs.
std::shared_ptr<TextButton> make_install_button() {
    auto style = std::make_shared<ButtonStyle>();
    style->color = colors::white;
    style->bgcolor = colors::grey;
    style->padding = 16.0;
    style->shape = RoundedRectangle{8};

    auto button = std::make_shared<TextButton>();
    button->text = "Установить 0 программ";
    button->style = style;
    button->disabled = true;
    return button;
}

// The large centred text of an overlay.
std::shared_ptr<Text> overlay_text(std::string value, Color color) {
    auto text = std::make_shared<Text>();
    text->value = std::move(value);
    text->size = 24.0;
    text->color = std::move(color);
    text->text_align = TextAlign::center;
    return text;
}

// The returned status and bar are the same objects that sit inside the container, so a run can
// write them directly without searching the tree. The overlay starts hidden.
ProgressOverlay make_progress_overlay(const ColorTheme& theme) {
    auto status = overlay_text(std::string(ProgressOverlay::IDLE_STATUS), colors::white);

    auto bar = std::make_shared<ProgressBar>();
    bar->bar_height = 5;
    bar->color = theme.primary;
    bar->width = 700.0;
    bar->height = 25.0;

    auto row = std::make_shared<Row>();
    row->wrap = true;
    // The spacing of 500 and the bar's 700 already use up the window's width of 1200, so with
    // wrapping on, the bar goes below the status.
    row->spacing = 500;
    row->controls = {status, bar};

    auto overlay = std::make_shared<Container>();
    overlay->content = row;
    overlay->alignment = Alignment::center;
    overlay->visible = false;
    overlay->bgcolor = colors::black;
    overlay->opacity = 0.8;
    return {overlay, status, bar};
}

ErrorOverlay make_error_overlay() {
    auto text =
        overlay_text("Возникла не предвиденная ошибка!\nОтправьте отчет об ошибке разработчикам",
                     colors::red_accent);

    auto overlay = std::make_shared<Container>();
    overlay->content = text;
    overlay->alignment = Alignment::center;
    overlay->visible = false;
    return {overlay, text};
}

// A click on the install button after its App has gone does nothing.
QCoro::Task<> install_clicked(std::weak_ptr<App> app, ControlEvent event) {
    // The locked pointer stays in the coroutine's frame, so the App lives until the installation
    // has finished. Both parameters are taken by value for the same reason: the frame outlasts the
    // click.
    if (const auto running = app.lock()) {
        co_await running->install_programs(std::move(event));
    }
}

// The install button's box in the top right corner, 50 short of the window's right edge.
std::shared_ptr<Container> make_button_box(ControlPtr button, int window_width) {
    auto box = std::make_shared<Container>();
    box->content = std::move(button);
    box->alignment = Alignment::top_right;
    box->width = 300.0;
    box->height = 100.0;
    // For a window 1200 wide this is 850, so the box spans 850 to 1150.
    box->left = static_cast<double>(window_width - 300 - 50);
    return box;
}

}  // namespace

const std::string_view ProgressOverlay::IDLE_STATUS = "Подключение к серверу";

// The module folder is made absolute here, so a later change of the working directory does not
// affect it.
AppServices AppServices::shipped() {
    return AppServices{
        .base_api_url = std::string(App::BASE_API_URL),
        .silent_installation_icon_url = std::string(SILENT_INSTALLATION_ICON_URL),
        .module_dir = std::filesystem::absolute(module_file().parent_path()),
        .sleep = sleep_for,
        .installation_timeout_cycles = INSTALLATION_TIMEOUT_SECONDS,
        .http_inactivity_timeout = platform::default_inactivity_timeout,
    };
}

App::App() : App(AppServices::shipped()) {}

App::App(AppServices services) : services_(std::move(services)) {}

// Cleans up, sets up the window, makes the controls, fills them, and only then puts the layout on
// the page. The controls must exist before fill_content, since a failed load is reported on the
// error overlay.
QCoro::Task<> App::main(toolkit::Page& window_page) {
    // Keeps the App alive across every co_await below. It requires that the App is owned by a
    // shared_ptr; otherwise shared_from_this throws.
    const auto keep = shared_from_this();
    // What a run killed mid-download left behind.
    remove_leftover_downloads(download_folder_in(get_current_dir()));
    // The member is a reference that turns null when the page goes, unlike the plain parameter,
    // which is not used after the window has been centred.
    page = window_page.ref();
    window_page.title = "Velmora";
    window_page.window_width = 1200;
    window_page.window_height = 800;
    window_page.window_resizable = false;
    window_page.window_maximizable = false;
    co_await window_page.window_center();

    tabs_container = make_tab_strip(theme);
    install_button = make_install_button();
    // The App owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and the App would never be freed.
    install_button->on_click = [app = weak_from_this()](ControlEvent event) {
        return install_clicked(app, std::move(event));
    };
    progress_overlay = make_progress_overlay(theme);
    // This names the same container as the overlay struct, so hiding or showing it through either
    // has the same effect; error_message below works likewise.
    progress_bar = progress_overlay.container;
    error_overlay = make_error_overlay();
    error_message = error_overlay.container;

    co_await fill_content();
    // Showing a large catalogue takes a while of its own: it gets a fresh slice.
    co_await slices_.pause(page);

    // The page may have gone while the catalogue loaded.
    auto button_box = make_button_box(install_button, page->window_width());
    auto stack = std::make_shared<Stack>();
    stack->expand = true;
    // Order matters in a stack, where later children lie over earlier ones: the progress overlay
    // comes last so that it covers the tabs and the button.
    stack->controls = {error_message, tabs_container, button_box, progress_bar};
    ControlPtr layout = stack;
    co_await page->add(layout);
}

// Gives the module folder from the services, not the process's working directory. The download
// folder that main cleans is derived from it, so a test can redirect both through module_dir.
std::string App::get_current_dir() const {
    return services_.module_dir.string();
}

}  // namespace velmora::app
