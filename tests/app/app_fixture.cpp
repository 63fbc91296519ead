#include "app_fixture.hpp"

#include <QWidget>
#include <chrono>

#include "picture.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/inspect.hpp"

namespace velmora::testing {

using namespace toolkit;

Json record(const std::string& name, const std::string& install_args,
            const std::string& description, const std::string& version,
            const std::string& icon_url) {
    return Json{{"name", name},
                {"description", description},
                {"version", version},
                {"icon_url", icon_url},
                {"install_args", install_args},
                {"download_link", "http://127.0.0.1:9/" + name + ".exe"}};
}

// Each step starts from a part found by an earlier one, so the assignments cannot be reordered
// freely. A change to the nesting of the card has to be followed here.
CardParts CardParts::of(const std::shared_ptr<Card>& card) {
    CardParts parts;
    parts.tile = control_cast<ListTile>(card->content());
    parts.icon = control_cast<Image>(parts.tile->leading());
    parts.title = control_cast<Row>(parts.tile->title());
    // The title row is read by index: name, version, spacer, badge. Inserting a control before any
    // of them shifts the rest.
    const auto& title_controls = parts.title->controls();
    parts.name = control_cast<Text>(title_controls.at(0));
    parts.version = control_cast<Text>(title_controls.at(1));
    parts.spacer = control_cast<Container>(title_controls.at(2));
    parts.badge = control_cast<Container>(title_controls.at(3));
    const auto badge_row = control_cast<Row>(parts.badge->content());
    parts.badge_image = control_cast<Image>(badge_row->controls().at(0));
    parts.description_box = control_cast<Container>(parts.tile->subtitle());
    parts.description = control_cast<Text>(parts.description_box->content());
    parts.checkbox = control_cast<Checkbox>(parts.tile->trailing());
    return parts;
}

std::shared_ptr<ListView> list_of(const std::shared_ptr<Tab>& tab) {
    return control_cast<ListView>(control_cast<Container>(tab->content())->content());
}

// Grabs the whole window and not the button alone, so anything drawn over the button shows in the
// pixel too.
QColor install_button_pixel(const Page& page, const app::App& app) {
    const QWidget* button = widget_of(*app.install_button);
    if (button == nullptr || !button->isVisible()) {
        // ADD_FAILURE records the failure without ending the test, so the caller still gets a
        // colour back, an invalid one.
        ADD_FAILURE() << "the install button is not on the window";
        return {};
    }
    const QImage drawn = page.window()->grab().toImage();
    // The point is in the button's own coordinates and is mapped to the window's, which the
    // grabbed image uses. For a button 40 high it is (4, 20).
    return drawn.pixelColor(button->mapTo(page.window(), QPoint(4, button->height() / 2)));
}

AppFixture::AppFixture() {
    server.server().Get(CATALOGUE_PATH,
                        [this](const httplib::Request&, httplib::Response& response) {
                            std::unique_lock lock(reply_mutex_);
                            released_.wait(lock, [this] { return !held_; });
                            const Reply reply = reply_;
                            lock.unlock();
                            response.status = reply.status;
                            response.set_content(reply.body, "application/json");
                        });
    const auto badge = png_picture(Qt::white, 16);
    const auto icon = png_picture(Qt::darkCyan, 16);
    server.server().Get(BADGE_PATH, [badge](const httplib::Request&, httplib::Response& response) {
        response.set_content(badge, "image/png");
    });
    server.server().Get(ICON_PATH, [icon](const httplib::Request&, httplib::Response& response) {
        response.set_content(icon, "image/png");
    });
    server.start();
}

// A held reply would keep the server from stopping. A picture still loading would fail
// once the server is gone, and its warning would land in the next test's log.
AppFixture::~AppFixture() {
    release_catalogue();
    EXPECT_TRUE(run_until([] { return images_loading() == 0; }));
}

void AppFixture::serve(const std::string& body, int status) {
    std::lock_guard lock(reply_mutex_);
    reply_ = Reply{body, status};
}

void AppFixture::hold_catalogue() {
    std::lock_guard lock(reply_mutex_);
    held_ = true;
}

void AppFixture::release_catalogue() {
    {
        std::lock_guard lock(reply_mutex_);
        held_ = false;
    }
    released_.notify_all();
}

app::AppServices AppFixture::services(const std::string& base_api_url) const {
    return app::AppServices{
        .base_api_url = base_api_url,
        .silent_installation_icon_url = server.url(BADGE_PATH),
        .module_dir = std::filesystem::temp_directory_path(),
        .sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        .installation_timeout_cycles = 1,
        .http_inactivity_timeout = std::chrono::seconds(5),
    };
}

void AppFixture::run_main(const std::string& base_api_url) {
    app = std::make_shared<app::App>(
        services(base_api_url.empty() ? server.url(CATALOGUE_PATH) : base_api_url));
    // As the runner does: the window is open before the target gets its page.
    page.window()->show();
    run_task(app->main(page));
}

// A wrong number of page controls is recorded as a failure but does not stop the test.
std::shared_ptr<Stack> AppFixture::stack() const {
    EXPECT_EQ(page.controls().size(), 1u);
    return control_cast<Stack>(page.controls().at(0));
}

const std::vector<std::shared_ptr<Tab>>& AppFixture::tabs() const {
    return app->tabs_container->tabs();
}

std::shared_ptr<Text> AppFixture::error_text() const {
    return app->error_overlay.text;
}

void AppFixture::set_ticked(app::Program& program, bool ticked) {
    const auto& checkbox = program.checkbox;
    checkbox->value = ticked;
    run_task(checkbox->on_change(ControlEvent{checkbox}));
}

}  // namespace velmora::testing
