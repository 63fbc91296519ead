// The card built for each program and the tab built for each category.
#include "app/settings.hpp"
#include "app_fixture.hpp"
#include "toolkit/colors.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

using CardsTest = AppFixture;

TEST_F(CardsTest, CardHoldsIconTitleDescriptionAndCheckbox) {
    serve(Json{{"Tools", {{"k", record("Editor", "/S", "Edits text", "2.1", icon_url())}}}});
    run_main();

    ASSERT_EQ(app->programs.size(), 1u);
    const auto& program = *app->programs[0];
    ASSERT_TRUE(program.card);
    const auto parts = CardParts::of(program.card);

    EXPECT_EQ(parts.icon->src(), icon_url());
    EXPECT_EQ(parts.icon->width(), 48.0);
    EXPECT_EQ(parts.icon->height(), 48.0);
    EXPECT_EQ(parts.icon->fit(), ImageFit::contain);

    EXPECT_EQ(parts.title->spacing(), 5.0);
    EXPECT_EQ(parts.title->controls().size(), 4u);
    EXPECT_EQ(parts.name->value(), "Editor");
    EXPECT_EQ(parts.name->tooltip(), "Версия 2.1");
    EXPECT_EQ(parts.name->color(), "#1E88E5");
    EXPECT_EQ(parts.version->value(), "2.1");
    EXPECT_EQ(parts.version->tooltip(), "Версия 2.1");
    EXPECT_EQ(parts.version->size(), 13.0);
    EXPECT_TRUE(parts.spacer->expand());
    EXPECT_EQ(parts.spacer->content(), nullptr);

    EXPECT_EQ(parts.badge_image->src(), server.url(BADGE_PATH));
    EXPECT_EQ(parts.badge_image->width(), 32.0);
    EXPECT_EQ(parts.badge_image->height(), 32.0);

    const Margin margin = parts.description_box->margin();
    EXPECT_EQ(margin.left, 10.0);
    EXPECT_EQ(margin.top + margin.right + margin.bottom, 0.0);
    EXPECT_EQ(parts.description->value(), "Edits text");

    EXPECT_EQ(parts.checkbox, program.checkbox);
    EXPECT_FALSE(parts.checkbox->value());
    EXPECT_DOUBLE_EQ(parts.checkbox->scale(), 1.25);
    EXPECT_TRUE(parts.checkbox->on_change);

    const auto body = control_cast<Container>(app->tabs_container->tabs().at(0)->content());
    EXPECT_EQ(body->alignment(), Alignment::center);
    const auto list = list_of(app->tabs_container->tabs().at(0));
    EXPECT_EQ(list->width(), 700.0);
    EXPECT_EQ(list->spacing(), 10.0);
    EXPECT_EQ(list->padding(), 10.0);
}

// One catalogue, one card per case: how the badge and the texts follow the record.
TEST_F(CardsTest, BadgeAndTextsFollowTheRecord) {
    // `description` is a Json and not a string so that a case can hold null. `label` serves three
    // times: as the record's key, as the program's name and as the trace text of a failing case.
    struct Case {
        const char* label;
        Json description;
        std::string install_args;
        std::string version;
        std::string shown_description;
        bool silent;
    };
    // Blanks are not trimmed in either field. A single blank in install_args is enough for the
    // silent badge, and a description of three blanks is shown as it stands, while a null one
    // gives way to the placeholder "Нет описания".
    const std::vector<Case> cases = {
        {"manual", "Plain", "", "1.0", "Plain", false},
        {"one blank counts as silent", "Plain", " ", "1.0", "Plain", true},
        {"silent", "Plain", "/S /quiet", "1.0", "Plain", true},
        {"empty description", "", "", "1.0", "Нет описания", false},
        {"null description", nullptr, "", "1.0", "Нет описания", false},
        {"blank description", "   ", "", "1.0", "   ", false},
        {"empty version", "Plain", "", "", "Plain", false},
    };
    // An ordered object keeps the cases in the order they are inserted, which is what lets the
    // checks below pair programs[index] with cases[index].
    Json category = Json::object();
    for (const auto& test_case : cases) {
        auto data =
            record(test_case.label, test_case.install_args, "", test_case.version, icon_url());
        // record() takes the description as a string and could not carry null, so the member is
        // overwritten afterwards with the case's Json value.
        data["description"] = test_case.description;
        category[test_case.label] = data;
    }
    serve(Json{{"Cases", category}});
    run_main();

    // The loop indexes both lists with one counter, so a different size has to end the test before
    // it reads past the end.
    ASSERT_EQ(app->programs.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& test_case = cases[index];
        SCOPED_TRACE(test_case.label);
        const auto parts = CardParts::of(app->programs[index]->card);
        EXPECT_EQ(parts.description->value(), test_case.shown_description);
        EXPECT_EQ(parts.version->value(), test_case.version);
        EXPECT_EQ(parts.name->tooltip(), "Версия " + test_case.version);
        EXPECT_EQ(parts.version->tooltip(), "Версия " + test_case.version);
        // Colour and tooltip both follow from install_args, while the picture's address, checked
        // below, is the same for silent and manual programs.
        EXPECT_EQ(parts.badge_image->color(),
                  test_case.silent ? colors::green_accent : colors::grey);
        EXPECT_EQ(parts.badge_image->tooltip(), test_case.silent
                                                    ? app::SILENT_INSTALLATION_TOOLTIP
                                                    : app::MANUAL_INSTALLATION_TOOLTIP);
        EXPECT_EQ(parts.badge_image->src(), server.url(BADGE_PATH));
    }
}

// Every card is ready right away, also in tabs nobody opened.
TEST_F(CardsTest, EveryProgramHasItsUntickedCard) {
    // Two categories with one and two records make three programs. No tab is switched before the
    // checks, so the cards of "B" must have been built without it being opened.
    serve(Json{{"A", {{"a", record("a")}}}, {"B", {{"b1", record("b1")}, {"b2", record("b2")}}}});
    run_main();
    ASSERT_EQ(app->programs.size(), 3u);
    for (const auto& program : app->programs) {
        // The name is streamed into the message because the loop has no SCOPED_TRACE to tell which
        // program failed.
        ASSERT_TRUE(program->card) << program->name;
        EXPECT_EQ(CardParts::of(program->card).name->value(), program->name);
        EXPECT_FALSE(CardParts::of(program->card).checkbox->value());
    }
}

}  // namespace
}  // namespace velmora::testing
