// The install button following the ticks: text and plural form, state and colour.
#include <QTest>

#include "app_fixture.hpp"
#include "toolkit/colors.hpp"
#include "toolkit/inspect.hpp"
#include "toolkit/rendering/qt_color.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

// Two categories, so that the count runs over the whole catalogue and not one tab.
Json catalogue_of(int programs) {
    // Both categories are created up front, so they exist even for zero programs. Even indexes go
    // to "First" and odd ones to "Second", which means app->programs is not in number order: with
    // three programs it holds 0, 2, 1.
    Json catalogue = {{"First", Json::object()}, {"Second", Json::object()}};
    for (int index = 0; index < programs; ++index) {
        const auto name = "program " + std::to_string(index);
        catalogue[index % 2 == 0 ? "First" : "Second"][name] = record(name);
    }
    return catalogue;
}

// Allows each channel to be off by up to 8, so 25 against 33 passes and 25 against 34 does not.
// Alpha is not compared.
bool near(QColor drawn, QColor expected) {
    return std::abs(drawn.red() - expected.red()) <= 8 &&
           std::abs(drawn.green() - expected.green()) <= 8 &&
           std::abs(drawn.blue() - expected.blue()) <= 8;
}

class SelectionTest : public AppFixture {
  protected:
    // Checks the control's properties first and then the pixel on the window, so a style that was
    // changed but never reached the widget is caught too.
    void expect_button(const std::string& text, bool disabled) {
        const auto& button = *app->install_button;
        EXPECT_EQ(button.text(), text);
        EXPECT_EQ(button.disabled(), disabled);
        const Color background = disabled ? colors::grey : Color("#1976D2");
        EXPECT_EQ(button.style()->bgcolor(), background);
        const QColor drawn = install_button_pixel(page, *app);
        EXPECT_TRUE(near(drawn, to_qcolor(background)))
            << "drawn " << drawn.name().toStdString() << ", expected " << background;
    }
};

struct SummaryCase {
    int ticked;
    std::string text;
};

class SummaryTest : public SelectionTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, ButtonCountsTheTickedPrograms) {
    serve(catalogue_of(22));
    run_main();
    ASSERT_EQ(app->programs.size(), 22u);
    // Ticks from the front of app->programs. The 22 programs split into 11 and 11, so counts from
    // 12 up include programs of both categories.
    for (int index = 0; index < GetParam().ticked; ++index) {
        set_ticked(*app->programs[index], true);
    }
    if (GetParam().ticked == 0) {
        // With nothing ticked the loop above has run no change handler, so the summary has to be
        // asked for directly.
        run_task(app->update_ui());  // the summary of an untouched selection
    }
    expect_button(GetParam().text, GetParam().ticked == 0);
}

// The counts cover the Russian plural forms: 1 and 21 take "программу", 2 and 22 take "программы",
// 0 and 5 take "программ". 11 to 14 also take "программ" although they end in 1 to 4, so a rule
// that looks at the last digit alone fails on them.
INSTANTIATE_TEST_SUITE_P(
    Counts, SummaryTest,
    ::testing::Values(
        SummaryCase{0, "Установить 0 программ"}, SummaryCase{1, "Установить 1 программу"},
        SummaryCase{2, "Установить 2 программы"}, SummaryCase{5, "Установить 5 программ"},
        SummaryCase{11, "Установить 11 программ"}, SummaryCase{12, "Установить 12 программ"},
        SummaryCase{13, "Установить 13 программ"}, SummaryCase{14, "Установить 14 программ"},
        SummaryCase{21, "Установить 21 программу"}, SummaryCase{22, "Установить 22 программы"}),
    [](const auto& case_info) { return "ticked_" + std::to_string(case_info.param.ticked); });

// Ticking the same program again after unticking must give 1 and not 2, which a counter that only
// ever goes up would show.
TEST_F(SelectionTest, TickUntickTickCountsOnce) {
    serve(catalogue_of(3));
    run_main();
    auto& program = *app->programs[1];

    set_ticked(program, true);
    expect_button("Установить 1 программу", false);
    set_ticked(program, false);
    EXPECT_FALSE(program.selected);
    expect_button("Установить 0 программ", true);
    set_ticked(program, true);
    EXPECT_TRUE(program.selected);
    expect_button("Установить 1 программу", false);
}

// The summary is computed from the selection alone, whatever the button read before.
TEST_F(SelectionTest, SummaryOverwritesWhatTheButtonShowed) {
    serve(Json::object());
    run_main();
    // Text, state and colour are all set to values the summary does not produce for an empty
    // selection, so any of them left untouched by update_ui() is noticed.
    app->install_button->text = "Установка программ...";
    app->install_button->disabled = false;
    app->install_button->style()->bgcolor = "#123456";
    run_task(app->update_ui());
    expect_button("Установить 0 программ", true);
}

TEST_F(SelectionTest, ClickOnTheCheckboxTicksItsProgram) {
    serve(catalogue_of(2));
    run_main();
    auto& program = *app->programs[0];
    QWidget* checkbox = widget_of(*program.checkbox);
    ASSERT_NE(checkbox, nullptr);

    QTest::mouseClick(checkbox, Qt::LeftButton, {}, checkbox->rect().center());
    ASSERT_TRUE(run_until([&] { return app->install_button->text() != "Установить 0 программ"; }));
    EXPECT_TRUE(program.selected);
    EXPECT_TRUE(program.checkbox->value());
    EXPECT_FALSE(app->programs[1]->selected);
    process_events();
    expect_button("Установить 1 программу", false);
}

// The handlers on the window's controls hold their App and program weakly: once those are
// gone, a tick or a click does nothing instead of reaching freed memory.
TEST_F(SelectionTest, HandlersOfAGoneAppDoNothing) {
    serve(catalogue_of(1));
    run_main();
    const auto checkbox = app->programs[0]->checkbox;
    const auto button = app->install_button;
    app.reset();

    checkbox->value = true;
    run_task(checkbox->on_change(ControlEvent{checkbox}));
    run_task(button->on_click(ControlEvent{button}));

    EXPECT_EQ(button->text(), "Установить 0 программ");
}

}  // namespace
}  // namespace velmora::testing
