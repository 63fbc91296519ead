// When property writes reach the screen: refreshes of a control, a holder, the page.
#include <QLabel>
#include <array>

#include "log_capture.hpp"
#include "page_fixture.hpp"

namespace velmora::testing {
namespace {

// The cast is unchecked and the widget is dereferenced at once, so the text must already be on the
// page: widget_of gives null for a control that has not been added.
QString label_text(const tk::Text& text) {
    return static_cast<QLabel*>(tk::widget_of(text))->text();
}

// A text inside a container, beside a sibling text, on a page.
class RefreshTest : public PageTest {
  protected:
    // The members declared below are initialised before this body runs, so the tree can be built
    // here: a row with the holder, which wraps the text, and the sibling. Each test starts with
    // "before" already on screen.
    RefreshTest() {
        text->value = "before";
        holder->content = text;
        sibling->value = "sibling";
        auto row = make<tk::Row>();
        row->controls = {holder, sibling};
        add(row);
    }

    std::shared_ptr<tk::Text> text = make<tk::Text>();
    std::shared_ptr<tk::Container> holder = make<tk::Container>();
    std::shared_ptr<tk::Text> sibling = make<tk::Text>();
};

// The enumerators double as indexes into the names in refreshed_name, so both lists must keep the
// same order.
enum class Refreshed { control, holder, page, sibling };

class RefreshKinds : public RefreshTest, public ::testing::WithParamInterface<Refreshed> {};

TEST_P(RefreshKinds, WriteShowsOnlyAtACoveringRefresh) {
    text->value = "after";
    // A pending background refresh gets its chance to run here, so a write that scheduled one by
    // itself would be caught by the next check.
    settle();
    EXPECT_EQ(label_text(*text), "before");  // a write alone changes nothing on screen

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
        // The sibling shares the row with the holder but does not contain the text, so refreshing
        // it must leave the text's write waiting.
        case Refreshed::sibling:
            refresh(*sibling);
            break;
    }
    EXPECT_EQ(label_text(*text), GetParam() == Refreshed::sibling ? "before" : "after");
}

std::string refreshed_name(const ::testing::TestParamInfo<Refreshed>& info) {
    const std::array names{"control", "holder", "page", "sibling"};
    // The value is used as an index without a bounds check; a new enumerator needs its name at the
    // same position.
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
    EXPECT_EQ(tk::widget_of(*late), nullptr);
    add(late);
    auto* label = static_cast<QLabel*>(tk::widget_of(*late));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "written early");
    EXPECT_EQ(label->font().pixelSize(), 30);
}

// The fixture still owns the old text, so the null widget shows that it was taken off the screen,
// not that the control was destroyed.
TEST_F(RefreshTest, ReplacedChildIsShownAndTheOldOneDropped) {
    auto replacement = make<tk::Text>();
    replacement->value = "new";
    holder->content = replacement;
    refresh(*holder);
    EXPECT_EQ(tk::widget_of(*text), nullptr);
    ASSERT_NE(tk::widget_of(*replacement), nullptr);
    EXPECT_EQ(tk::widget_of(*replacement)->parentWidget(), tk::widget_of(*holder));
    // Reading back gives the very control shown.
    EXPECT_EQ(holder->content(), replacement);
}

TEST_F(RefreshTest, BurstOfBackgroundRefreshesCostsOneSync) {
    text->value = "burst";
    // The counter keeps running and the fixture's own add may already have raised it, so only the
    // difference is compared.
    const auto before = tk::sync_count();
    for (int i = 0; i < 10'000; ++i) {
        // Each call asks for a refresh without waiting for it. All 10,000 requests must merge into
        // one flush, and as only the text has changed, that flush syncs one control.
        text->update_in_background();
    }
    settle();
    EXPECT_EQ(tk::sync_count() - before, 1u);
    EXPECT_EQ(label_text(*text), "burst");
}

// A refresh request alone is no reason to sync: with no property written, neither the page nor the
// holder may raise the counter.
TEST_F(RefreshTest, RefreshWithoutChangesSyncsNothing) {
    const auto before = tk::sync_count();
    refresh_page();
    refresh(*holder);
    EXPECT_EQ(tk::sync_count(), before);
}

// The text is taken by value so that the coroutine keeps it alive while suspended. The two
// references must outlive the task, since they are written after it resumes.
QCoro::Task<> write_and_refresh(std::shared_ptr<tk::Text> text, QString& seen, bool& resumed) {
    text->value = "awaited";
    co_await text->update();
    resumed = true;
    seen = label_text(*text);
}

TEST_F(RefreshTest, AwaitedRefreshResumesAfterTheFlush) {
    QString seen;
    bool resumed = false;
    // A QCoro task starts running when it is called, so the value is already written here and the
    // coroutine is suspended at its co_await.
    auto task = write_and_refresh(text, seen, resumed);
    EXPECT_FALSE(resumed);  // the flush runs on a later turn of the loop
    run_task(std::move(task));
    EXPECT_TRUE(resumed);
    EXPECT_EQ(seen, "awaited");
}

TEST_F(RefreshTest, BadColourFailsTheAwaitedRefreshAndKeepsTheRest) {
    // The capture is set up before the refresh so that the error logged during it is recorded.
    LogCapture log;
    text->color = "not a colour";
    text->value = "still shown";
    // One bad property must not stop the others: the awaiting caller gets the exception, yet the
    // new value still reaches the label.
    EXPECT_THROW(run_task(text->update()), std::invalid_argument);
    EXPECT_EQ(label_text(*text), "still shown");
    EXPECT_FALSE(log.texts_at("error").empty());
}

TEST_F(RefreshTest, BadColourFailsAdd) {
    auto box = make<tk::Container>();
    // Two hex digits are too few for a colour; the shortest form, #RGB, has three.
    box->bgcolor = "#12";
    EXPECT_THROW(run_task(page.add(box)), std::invalid_argument);
    EXPECT_EQ(page.controls().back(), box);  // added all the same, with the default colour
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
    // Taken after add, so that the syncs of first showing the row and its buttons are left out.
    const auto before = tk::sync_count();
    style->bgcolor = "#00FF00";
    refresh_page();
    // One write to the shared style counts once for each of the two buttons holding it; the row
    // around them is not synced.
    EXPECT_EQ(tk::sync_count() - before, 2u);
}

}  // namespace
}  // namespace velmora::testing
