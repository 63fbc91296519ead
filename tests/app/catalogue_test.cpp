// Loading the catalogue: the handled failures, and the records made from a good reply.
#include "app/settings.hpp"
#include "app_fixture.hpp"
#include "loopback_server.hpp"

namespace velmora::testing {
namespace {

using namespace toolkit;

// Gives the failure tests one shared picture of the window, so that a refused status, an
// unreachable backend and a malformed body are held to the same outcome and differ only in the
// message and the log line.
class CatalogueTest : public AppFixture {
  protected:
    // The window after a handled failure: the layout is there, the message over an empty
    // strip, no install button, one error logged.
    void expect_failure_shown(std::string_view message, const std::string& logged) {
        // An ASSERT in a void helper returns from the helper only; the calling test carries on
        // after it.
        ASSERT_EQ(stack()->controls().size(), 4u);
        EXPECT_TRUE(app->error_message->visible());
        EXPECT_EQ(error_text()->value(), message);
        EXPECT_FALSE(app->install_button->visible());
        EXPECT_TRUE(tabs().empty());
        EXPECT_TRUE(app->programs.empty());
        // Comparing the whole list checks the text and the count together: a second error line
        // fails it as much as a wrong one.
        EXPECT_EQ(log.texts_at("error"), std::vector<std::string>{logged});
    }

    // The names come in the order of app->programs, so comparing them with a list checks the order
    // as well as the content.
    std::vector<std::string> program_names() const {
        std::vector<std::string> names;
        for (const auto& program : app->programs) {
            names.push_back(program->name);
        }
        return names;
    }
};

// A good catalogue comes with each refused status, so a body that was read would show.
class StatusTest : public CatalogueTest, public ::testing::WithParamInterface<int> {};

// The status is part of the expected log line: for 404 it reads "Failed to fetch programs data:
// 404".
TEST_P(StatusTest, StatusOtherThan200ShowsTheServerError) {
    serve(Json{{"A", {{"a1", record("a1")}}}}.dump(), GetParam());
    run_main();
    expect_failure_shown(app::SERVER_ERROR,
                         "Failed to fetch programs data: " + std::to_string(GetParam()));
}

// 201 and 204 are success codes in HTTP, yet they are refused as well; a check for the whole 2xx
// range would fail here.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusTest, ::testing::Values(201, 204, 404, 500));

// The address is a function and not a string, so it is worked out when the test runs. A port
// probed while the suites are being registered could be taken by another process long before its
// turn.
struct UnreachableCase {
    std::string label;
    std::function<std::string()> address;
};

class UnreachableTest : public CatalogueTest,
                        public ::testing::WithParamInterface<UnreachableCase> {};

// Passes an address of its own to run_main(), so the loopback server is not asked for the
// catalogue. A refused connection and a failed name lookup must end in the same message.
TEST_P(UnreachableTest, UnreachableBackendShowsTheNoInternetError) {
    run_main(GetParam().address());
    expect_failure_shown(app::NO_INTERNET_ERROR, "No internet connection");
}

std::string refusing_address() {
    return unused_port_url() + "/api/v1/installers";
}

INSTANTIATE_TEST_SUITE_P(Backends, UnreachableTest,
                         ::testing::Values(UnreachableCase{"refused", refusing_address},
                                           UnreachableCase{"unresolvable",
                                                           [] {
                                                               // The .invalid top-level domain is reserved and
                                                               // never resolves, so this case does not depend on
                                                               // any real host.
                                                               return std::string(
                                                                   "http://velmora.invalid/api");
                                                           }}),
                         [](const auto& case_info) { return case_info.param.label; });

// `logged` is a fragment to look for in the log line and not the whole of it, which leaves the
// rest of the wording open.
struct MalformedCase {
    std::string label;
    std::string body;
    std::string logged;
};

class MalformedTest : public CatalogueTest, public ::testing::WithParamInterface<MalformedCase> {};

// The helper gets the logged line itself as the expected text, so its comparison proves nothing
// new about the wording; the prefix and fragment checks after it do that. The size check comes
// first because at(0) needs a line to read.
TEST_P(MalformedTest, MalformedCatalogueShowsTheServerError) {
    serve(GetParam().body);
    run_main();
    ASSERT_EQ(log.texts_at("error").size(), 1u);
    expect_failure_shown(app::SERVER_ERROR, log.texts_at("error").at(0));
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.texts_at("error").at(0).rfind("Malformed programs data: ", 0), 0u);
    EXPECT_NE(log.texts_at("error").at(0).find(GetParam().logged), std::string::npos)
        << log.texts_at("error").at(0);
}

// In the last body "A" is a valid category and "B" is not, yet the helper expects no tabs at all:
// one bad category refuses the whole catalogue. A bad record inside a good category is treated
// more mildly, as BadRecordsAreSkippedWithAWarning shows.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedTest,
    ::testing::Values(MalformedCase{"not_json", "<html>busy</html>", ""},
                      MalformedCase{"truncated", R"({"A": {"a1": )", ""},
                      MalformedCase{"catalogue_not_object", R"([{"A": {}}])", "array"},
                      MalformedCase{"category_not_object", R"({"A": {}, "B": [1]})", "\"B\""}),
    [](const auto& case_info) { return case_info.param.label; });

// A catalogue without categories is a valid reply and not a failure: no error message, nothing
// logged, and the install button stays visible.
TEST_F(CatalogueTest, EmptyCatalogueShowsAnEmptyStripAndTheButton) {
    serve(Json::object());
    run_main();
    EXPECT_TRUE(app->programs.empty());
    EXPECT_TRUE(tabs().empty());
    EXPECT_FALSE(app->error_message->visible());
    EXPECT_TRUE(app->install_button->visible());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CatalogueTest, ProgramsAndTabsFollowCatalogueOrder) {
    // "k2" stands before "k1" so that sorting by key would be noticed. "k1" also occurs in both
    // "A" and "B", which shows that keys need to be unique only within their category.
    serve(Json{{"A", {{"k2", record("a1")}, {"k1", record("a2")}}},
               {"Empty", Json::object()},
               {"B", {{"k1", record("b1")}}},
               {"", {{"k", record("unnamed category")}}}});
    run_main();

    EXPECT_EQ(program_names(), (std::vector<std::string>{"a1", "a2", "b1", "unnamed category"}));
    const std::vector<std::string> categories = {"A", "A", "B", ""};
    for (std::size_t index = 0; index < categories.size(); ++index) {
        EXPECT_EQ(app->programs[index]->category, categories[index]);
        // Each program points back to the App that owns it.
        EXPECT_EQ(app->programs[index]->_app, app.get());
    }

    ASSERT_EQ(tabs().size(), 4u);
    const std::vector<std::string> tab_texts = {"A", "Empty", "B", ""};
    // For each tab, the indexes of its programs in app->programs. "A" holds 0 and 1, so "B" starts
    // at 2; "Empty" has no programs but still gets its tab.
    const std::vector<std::vector<std::size_t>> tab_programs = {{0, 1}, {}, {2}, {3}};
    for (std::size_t tab = 0; tab < tabs().size(); ++tab) {
        EXPECT_EQ(tabs()[tab]->text(), tab_texts[tab]);
        const auto& cards = list_of(tabs()[tab])->controls();
        ASSERT_EQ(cards.size(), tab_programs[tab].size()) << tab_texts[tab];
        for (std::size_t card = 0; card < cards.size(); ++card) {
            // Compares pointers: the list must hold the very card the program refers to, not one
            // that merely looks the same.
            EXPECT_EQ(cards[card], app->programs[tab_programs[tab][card]]->card);
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// Texts are taken over untrimmed, and an icon address that is no address is kept too, without
// costing the record. The added `size` and `tags` are members the app does not know and must not
// make the record bad.
TEST_F(CatalogueTest, RecordsKeepTheirTextsAndIgnoreOtherMembers) {
    auto full = record(" spaced name ", "  ", "", "", "not an address");
    full["size"] = 12345;
    full["tags"] = Json::array({"x"});
    serve(Json{{"Tools", {{"k", full}}}});
    run_main();

    ASSERT_EQ(app->programs.size(), 1u);
    const auto& program = *app->programs[0];
    EXPECT_EQ(program.name, " spaced name ");
    EXPECT_EQ(program.install_args, "  ");
    EXPECT_EQ(program.description, "");
    EXPECT_EQ(program.version, "");
    EXPECT_EQ(program.icon_url, "not an address");
    EXPECT_EQ(program.download_link, "http://127.0.0.1:9/ spaced name .exe");
    EXPECT_FALSE(program.selected);
}

TEST_F(CatalogueTest, RepeatedProgramsAreIndependent) {
    serve(Json{{"A", {{"same", record("Editor")}, {"again", record("Editor")}}},
               {"B", {{"same", record("Editor")}}}});
    run_main();

    ASSERT_EQ(app->programs.size(), 3u);
    EXPECT_NE(app->programs[0]->card, app->programs[1]->card);
    EXPECT_NE(app->programs[0]->card, app->programs[2]->card);
    set_ticked(*app->programs[1], true);
    for (std::size_t index = 0; index < 3; ++index) {
        const bool ticked = index == 1;
        EXPECT_EQ(app->programs[index]->selected, ticked) << index;
        EXPECT_EQ(app->programs[index]->checkbox->value(), ticked) << index;
    }
    EXPECT_EQ(app->install_button->text(), "Установить 1 программу");
}

// A bad record costs only itself: a warning naming where it stood, the rest shows.
TEST_F(CatalogueTest, BadRecordsAreSkippedWithAWarning) {
    auto no_version = record("no version");
    // A missing member makes a record bad, and so does a list where a text belongs, as in the next
    // record.
    no_version.erase("version");
    auto list_member = record("list member");
    list_member["install_args"] = Json::array({"/S"});
    // The good record stands between two bad ones, so skipping must continue with the next record
    // rather than leave the category.
    serve(Json{{"A", {{"missing", no_version}, {"good", record("kept")}, {"listed", list_member}}},
               {"B", {{"number", 5}}}});
    run_main();

    EXPECT_EQ(program_names(), std::vector<std::string>{"kept"});
    EXPECT_TRUE(log.texts_at("error").empty());
    const auto warnings = log.texts_at("warning");
    ASSERT_EQ(warnings.size(), 3u);
    // Key and category expected in each warning, in catalogue order. The quotes are part of the
    // search, so a bare letter A elsewhere in the message does not match.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"\"missing\"", "\"A\""}, {"\"listed\"", "\"A\""}, {"\"number\"", "\"B\""}};
    for (std::size_t index = 0; index < places.size(); ++index) {
        EXPECT_NE(warnings[index].find(places[index].first), std::string::npos) << warnings[index];
        EXPECT_NE(warnings[index].find(places[index].second), std::string::npos) << warnings[index];
    }
    EXPECT_FALSE(app->error_message->visible());
    // "B" loses its only record but keeps its tab, with an empty list.
    ASSERT_EQ(tabs().size(), 2u);
    EXPECT_TRUE(list_of(tabs()[1])->controls().empty());
}

// Scalars are converted rather than refused: 2.5 becomes "2.5" and true becomes "true". Null
// counts as an empty text, so the card falls back to the placeholder. A list in the same member
// would have the record skipped.
TEST_F(CatalogueTest, NullAndNumberMembersBecomeText) {
    auto odd = record("odd");
    odd["description"] = nullptr;
    odd["version"] = 2.5;
    odd["install_args"] = true;
    serve(Json{{"A", {{"k", odd}}}});
    run_main();

    ASSERT_EQ(app->programs.size(), 1u);
    const auto& program = *app->programs[0];
    EXPECT_EQ(program.description, "");
    EXPECT_EQ(program.version, "2.5");
    EXPECT_EQ(program.install_args, "true");
    EXPECT_EQ(CardParts::of(program.card).description->value(), "Нет описания");
}

}  // namespace
}  // namespace velmora::testing
