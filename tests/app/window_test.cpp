// The window App::main lays out: its settings, the four working controls and the stack.
#include <QTimer>

#include "app/module_location.hpp"
#include "app/settings.hpp"
#include "app_fixture.hpp"
#include "toolkit/colors.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

using WindowTest = AppFixture;

TEST_F(WindowTest, ConstructionBuildsNoControl) {
    app::App fresh(services("http://127.0.0.1:9/api/v1/installers"));
    EXPECT_EQ(fresh.page.get(), nullptr);
    EXPECT_TRUE(fresh.programs.empty());
    EXPECT_EQ(fresh.theme.primary, "#1E88E5");
    EXPECT_EQ(fresh.theme.button_primary, "#1976D2");
    EXPECT_FALSE(fresh.tabs_container || fresh.install_button || fresh.progress_bar ||
                 fresh.error_message);
}

// The recorded file need not exist. Only its folder matters, so the long module name is dropped
// and the temporary folder comes back.
TEST_F(WindowTest, ShippedAppFindsItsFolderBesideTheRecordedModule) {
    const auto folder = std::filesystem::temp_directory_path() / "velmora-module";
    app::record_module_file(folder / "main.cpython-311-x86_64-linux-gnu.so");
    EXPECT_EQ(app::App().get_current_dir(), folder.string());

    // A relative record still gives an absolute folder.
    app::record_module_file("lib/main.so");
    // The current folder is put in front of a relative record: "lib/main.so" gives "lib" below the
    // working directory.
    EXPECT_EQ(app::App().get_current_dir(), (std::filesystem::current_path() / "lib").string());
    // The record is kept outside any App object, as each App() above picks it up without being
    // told. Clearing it stops later tests from inheriting "lib/main.so".
    app::record_module_file({});
}

TEST_F(WindowTest, MainSetsTheWindowAndAddsOneLayeredStack) {
    serve(Json::object());
    run_main();

    EXPECT_EQ(app->page.get(), &page);
    EXPECT_EQ(page.title(), "Velmora");
    EXPECT_EQ(page.window_width(), 1200);
    EXPECT_EQ(page.window_height(), 800);
    EXPECT_FALSE(page.window_resizable());
    EXPECT_FALSE(page.window_maximizable());

    const auto layers = stack();
    EXPECT_TRUE(layers->expand());
    ASSERT_EQ(layers->controls().size(), 4u);
    EXPECT_EQ(layers->controls()[0], app->error_message);
    EXPECT_EQ(layers->controls()[1], app->tabs_container);
    EXPECT_EQ(layers->controls()[3], app->progress_bar);

    const auto box = control_cast<Container>(layers->controls()[2]);
    EXPECT_EQ(box->content(), app->install_button);
    EXPECT_EQ(box->alignment(), Alignment::top_right);
    EXPECT_EQ(box->width(), 300.0);
    EXPECT_EQ(box->height(), 100.0);
    EXPECT_EQ(box->left(), 850.0);
}

TEST_F(WindowTest, ControlsStartAsBuilt) {
    serve(Json::object());
    run_main();

    const auto& strip = *app->tabs_container;
    EXPECT_EQ(strip.selected_index(), 0);
    EXPECT_EQ(strip.animation_duration(), 300);
    EXPECT_TRUE(strip.scrollable());
    EXPECT_TRUE(strip.expand());
    EXPECT_EQ(strip.label_color(), "#1E88E5");
    EXPECT_EQ(strip.indicator_color(), "#1E88E5");
    // The served catalogue is an empty object, so there is no category to make a tab from.
    EXPECT_TRUE(strip.tabs().empty());

    const auto& button = *app->install_button;
    // A count of zero takes the third word form, "программ". The button is shown from the start
    // but stays disabled while nothing is chosen.
    EXPECT_EQ(button.text(), "Установить 0 программ");
    EXPECT_TRUE(button.disabled());
    EXPECT_TRUE(button.visible());
    EXPECT_TRUE(button.on_click);
    const auto& style = *button.style();
    EXPECT_EQ(style.color(), colors::white);
    EXPECT_EQ(style.bgcolor(), colors::grey);
    EXPECT_EQ(style.padding(), 16.0);
    // Fatal, since the next line dereferences the optional shape.
    ASSERT_TRUE(style.shape().has_value());
    EXPECT_EQ(style.shape()->radius, 8.0);

    const auto& progress = *app->progress_bar;
    EXPECT_EQ(progress.alignment(), Alignment::center);
    EXPECT_FALSE(progress.visible());
    EXPECT_EQ(progress.bgcolor(), colors::black);
    EXPECT_DOUBLE_EQ(progress.opacity(), 0.8);
    const auto row = control_cast<Row>(progress.content());
    EXPECT_TRUE(row->wrap());
    EXPECT_EQ(row->spacing(), 500.0);
    ASSERT_EQ(row->controls().size(), 2u);
    const auto status = control_cast<Text>(row->controls()[0]);
    EXPECT_EQ(status->value(), "Подключение к серверу");
    EXPECT_EQ(status->size(), 24.0);
    EXPECT_EQ(status->color(), colors::white);
    EXPECT_EQ(status->text_align(), TextAlign::center);
    const auto bar = control_cast<ProgressBar>(row->controls()[1]);
    EXPECT_EQ(bar->bar_height(), 5.0);
    EXPECT_EQ(bar->color(), "#1E88E5");
    EXPECT_EQ(bar->width(), 700.0);
    EXPECT_EQ(bar->height(), 25.0);
    // No value at all, which is not the same as 0.0: no share of a download has been reported yet.
    EXPECT_FALSE(bar->value().has_value());

    const auto& error = *app->error_message;
    EXPECT_EQ(error.alignment(), Alignment::center);
    EXPECT_FALSE(error.visible());
    EXPECT_TRUE(error.bgcolor().empty());
    EXPECT_EQ(error_text()->value(),
              "Возникла не предвиденная ошибка!\nОтправьте отчет об ошибке разработчикам");
    EXPECT_EQ(error_text()->size(), 24.0);
    EXPECT_EQ(error_text()->color(), colors::red_accent);
    EXPECT_EQ(error_text()->text_align(), TextAlign::center);
}

// The box is placed from the width the page reports once the catalogue is in, and the page
// stays empty while the catalogue is on its way.
TEST_F(WindowTest, ButtonBoxFollowsTheWidthReadAfterTheLoad) {
    serve(Json::object());
    hold_catalogue();
    bool page_was_empty = false;
    // Runs once App::main waits, while the catalogue is held back.
    QTimer::singleShot(0, [this, &page_was_empty] {
        page_was_empty = page.controls().empty() && page.title() == "Velmora";
        page.window_width = 1000;
        release_catalogue();
    });
    run_main();

    EXPECT_TRUE(page_was_empty);
    const auto box = control_cast<Container>(stack()->controls().at(2));
    EXPECT_EQ(box->left(), 650.0);
}

}  // namespace
}  // namespace velmora::testing
