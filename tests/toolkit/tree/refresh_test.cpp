// When property writes reach the rendering: refreshes of a control, a holder, the page.
// Runs against the fake rendering, so only the tree's planning is under test.
#include <gtest/gtest.h>

#include <array>

#include "event_loop.hpp"
#include "fake_rendering.hpp"
#include "log_capture.hpp"

namespace velmora::testing {
namespace {

template <class C>
std::shared_ptr<C> make() {
    return std::make_shared<C>();
}

std::string shown_text(const tk::Text& text) {
    return FakeView::of(text)->shown_text;
}

// A text inside a container, beside a sibling text, on a page.
class RefreshTest : public ::testing::Test {
  protected:
    RefreshTest() {
        text->value = "before";
        holder->content = text;
        sibling->value = "sibling";
        auto row = make<tk::Row>();
        row->controls = {holder, sibling};
        add(row);
    }

    template <class C>
    std::shared_ptr<C> add(std::shared_ptr<C> control) {
        run_task(page.add(control));
        return control;
    }

    static void refresh(tk::Control& control) { run_task(control.update()); }
    void refresh_page() { run_task(page.update()); }

    std::unique_ptr<FakePage> made_page_ = std::make_unique<FakePage>();
    FakePage& window = *made_page_;
    tk::Page page{std::move(made_page_)};
    std::shared_ptr<tk::Text> text = make<tk::Text>();
    std::shared_ptr<tk::Container> holder = make<tk::Container>();
    std::shared_ptr<tk::Text> sibling = make<tk::Text>();
};

enum class Refreshed { control, holder, page, sibling };

class RefreshKinds : public RefreshTest, public ::testing::WithParamInterface<Refreshed> {};

TEST_P(RefreshKinds, WriteShowsOnlyAtACoveringRefresh) {
    text->value = "after";
    process_events();
    EXPECT_EQ(shown_text(*text), "before");  // a write alone changes nothing on screen

    switch (GetParam()) {
        case Refreshed::control:
            refresh(*text);
            break;
        case Refreshed::holder:
            refresh(*holder);
            break;
        case Refreshed::page:
            refresh_page();
            break;
        case Refreshed::sibling:
            refresh(*sibling);
            break;
    }
    EXPECT_EQ(shown_text(*text), GetParam() == Refreshed::sibling ? "before" : "after");
}

std::string refreshed_name(const ::testing::TestParamInfo<Refreshed>& info) {
    const std::array names{"control", "holder", "page", "sibling"};
    return names[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(All, RefreshKinds,
                         ::testing::Values(Refreshed::control, Refreshed::holder, Refreshed::page,
                                           Refreshed::sibling),
                         refreshed_name);

TEST_F(RefreshTest, PropertiesWrittenBeforeAddingShowWhenAdded) {
    auto late = make<tk::Text>();
    late->value = "written early";
    late->size = 30;
    EXPECT_EQ(FakeView::of(*late), nullptr);
    add(late);
    ASSERT_NE(FakeView::of(*late), nullptr);
    EXPECT_EQ(shown_text(*late), "written early");
    EXPECT_EQ(FakeView::of(*late)->shown_size, 30);
}

TEST_F(RefreshTest, ReplacedChildIsShownAndTheOldOneDropped) {
    auto replacement = make<tk::Text>();
    replacement->value = "new";
    holder->content = replacement;
    refresh(*holder);
    EXPECT_EQ(FakeView::of(*text), nullptr);
    ASSERT_NE(FakeView::of(*replacement), nullptr);
    EXPECT_EQ(FakeView::of(*replacement)->parent(), FakeView::of(*holder));
    // Reading back gives the very control shown.
    EXPECT_EQ(holder->content(), replacement);
}

TEST_F(RefreshTest, BurstOfBackgroundRefreshesCostsOneSync) {
    text->value = "burst";
    const auto before = FakeView::syncs_done;
    for (int i = 0; i < 10'000; ++i) {
        text->update_in_background();
    }
    process_events();
    EXPECT_EQ(FakeView::syncs_done - before, 1u);
    EXPECT_EQ(shown_text(*text), "burst");
}

TEST_F(RefreshTest, RefreshWithoutChangesSyncsNothing) {
    const auto before = FakeView::syncs_done;
    refresh_page();
    refresh(*holder);
    EXPECT_EQ(FakeView::syncs_done, before);
}

QCoro::Task<> write_and_refresh(std::shared_ptr<tk::Text> text, std::string& seen, bool& resumed) {
    text->value = "awaited";
    co_await text->update();
    resumed = true;
    seen = shown_text(*text);
}

TEST_F(RefreshTest, AwaitedRefreshResumesAfterTheFlush) {
    std::string seen;
    bool resumed = false;
    auto task = write_and_refresh(text, seen, resumed);
    EXPECT_FALSE(resumed);  // the flush runs on a later turn of the loop
    run_task(std::move(task));
    EXPECT_TRUE(resumed);
    EXPECT_EQ(seen, "awaited");
}

TEST_F(RefreshTest, BadColourFailsTheAwaitedRefreshAndKeepsTheRest) {
    LogCapture log;
    text->color = "not a colour";
    text->value = "still shown";
    EXPECT_THROW(refresh(*text), std::invalid_argument);
    EXPECT_EQ(shown_text(*text), "still shown");
    EXPECT_FALSE(log.texts_at("error").empty());
}

TEST_F(RefreshTest, BadColourOfABackgroundRefreshIsLoggedAndFailsNoLaterRefresh) {
    LogCapture log;
    holder->bgcolor = "not a colour";
    holder->update_in_background();
    process_events();
    EXPECT_EQ(log.texts_at("error").size(), 1u);
    sibling->value = "unrelated";
    EXPECT_NO_THROW(refresh(*sibling));
    EXPECT_NO_THROW(refresh_page());
}

TEST_F(RefreshTest, BadColourFailsAdd) {
    auto box = make<tk::Container>();
    box->bgcolor = "#12";
    EXPECT_THROW(run_task(page.add(box)), std::invalid_argument);
    EXPECT_EQ(page.controls().back(), box);  // added all the same, with the default colour
    EXPECT_NE(FakeView::of(*box), nullptr);
}

TEST_F(RefreshTest, SharedStyleWriteMarksEveryButtonHoldingIt) {
    auto style = std::make_shared<tk::ButtonStyle>();
    style->bgcolor = "#FF0000";
    auto first = make<tk::TextButton>();
    auto second = make<tk::TextButton>();
    first->style = style;
    second->style = style;
    auto row = make<tk::Row>();
    row->controls = {first, second};
    add(row);
    const auto before = FakeView::syncs_done;
    style->bgcolor = "#00FF00";
    refresh_page();
    EXPECT_EQ(FakeView::syncs_done - before, 2u);
}

TEST_F(RefreshTest, PageSettingsReachTheRenderingOnlyWhenApplied) {
    page.title = "Velmora";
    EXPECT_NE(window.title, "Velmora");
    run_task(page.window_center());
    EXPECT_EQ(window.title, "Velmora");
    EXPECT_TRUE(window.centred);
}

// A refresh still awaited when its control or page goes ends with the error of what went,
// instead of leaving the awaiting coroutine suspended for ever; references to the page give
// way with it.
TEST(RefreshOfAGoneTarget, EndsWithTheErrorOfWhatWent) {
    auto control = make<tk::Text>();
    auto of_control = control->update();
    control.reset();
    EXPECT_THROW(run_task(std::move(of_control)), tk::ControlGone);

    auto page = std::make_unique<tk::Page>(std::make_unique<FakePage>());
    const tk::PageRef ref = page->ref();
    auto of_page = page->update();
    ASSERT_EQ(ref.get(), page.get());
    page.reset();
    EXPECT_FALSE(ref);
    EXPECT_THROW(ref.throw_if_gone(), tk::PageGone);
    EXPECT_THROW(run_task(std::move(of_page)), tk::PageGone);
}

}  // namespace
}  // namespace velmora::testing
