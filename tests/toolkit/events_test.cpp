// Clicks and changes: what reaches the handlers, and what a failing handler costs.
#include <QCoro/QCoroTimer>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <array>

#include "log_capture.hpp"
#include "page_fixture.hpp"

namespace velmora::testing {
namespace {

// Gives handlers that do their work before returning a completed task to hand back.
QCoro::Task<> finished() {
    co_return;
}

// Sends mouse events to the window rather than to a widget, so that stacking, visibility and
// transparency decide who receives them. The counting buttons share one list of events, and a test
// tells them apart by the control each event carries.
class EventsTest : public PageTest {
  protected:
    // A click where the user would click: at the centre of the control's widget.
    void click(const tk::Control& control) {
        QWidget* widget = tk::widget_of(control);
        const QPoint at = widget->mapTo(page.window(), widget->rect().center());
        QTest::mouseClick(page.window()->windowHandle(), Qt::LeftButton, {}, at);
        settle();
    }

    std::shared_ptr<tk::TextButton> button_counting_clicks() {
        auto button = make<tk::TextButton>();
        button->text = "press";
        // The lambda is no coroutine itself; it passes on the task of record, whose frame depends
        // on none of the lambda's captures.
        button->on_click = [this](tk::ControlEvent event) -> QCoro::Task<> {
            return record(std::move(event), events);
        };
        return button;
    }

    // The event is taken by value so that the coroutine frame owns it. The list is held by
    // reference and must outlive the task, as the fixture's member does.
    static QCoro::Task<> record(tk::ControlEvent event, std::vector<tk::ControlEvent>& into) {
        into.push_back(std::move(event));
        co_return;
    }

    std::vector<tk::ControlEvent> events;
};

TEST_F(EventsTest, ClickCarriesItsButton) {
    auto button = add(button_counting_clicks());
    click(*button);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, button);
    EXPECT_EQ(events[0].control_as<tk::TextButton>(), button);
}

enum class Blocked { disabled_and_refreshed, disabled_not_yet_refreshed, hidden };

class BlockedButton : public EventsTest, public ::testing::WithParamInterface<Blocked> {};

TEST_P(BlockedButton, DeliversNoClick) {
    auto button = button_counting_clicks();
    // Under the button, a second one that must not get the click either.
    auto under = button_counting_clicks();
    auto stack = make<tk::Stack>();
    stack->expand = true;
    // Later controls lie on top, so the button covers the one named under.
    stack->controls = {under, button};
    add(stack);
    // Taken before the button is blocked, while it is still shown and has a position in the
    // layout.
    const QPoint at = tk::widget_of(*button)->mapTo(page.window(), QPoint(2, 2));
    switch (GetParam()) {
        case Blocked::disabled_and_refreshed:
            button->disabled = true;
            refresh(*button);
            break;
        case Blocked::disabled_not_yet_refreshed:
            // No refresh follows, so the property changes without the page being told before the
            // click arrives.
            button->disabled = true;
            break;
        case Blocked::hidden:
            button->visible = false;
            refresh(*button);
            break;
    }
    QTest::mouseClick(page.window()->windowHandle(), Qt::LeftButton, {}, at);
    settle();
    for (const auto& event : events) {
        EXPECT_NE(event.control, button);
    }
}

std::string blocked_name(const ::testing::TestParamInfo<Blocked>& info) {
    // Indexed by the enumerator's value, so the order must match Blocked: hidden is 2 and picks
    // the third name.
    const std::array names{"disabled", "disabled_not_yet_refreshed", "hidden"};
    return names[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, BlockedButton,
                         ::testing::Values(Blocked::disabled_and_refreshed,
                                           Blocked::disabled_not_yet_refreshed, Blocked::hidden),
                         blocked_name);

TEST_F(EventsTest, CheckboxChangeCarriesTheNewValue) {
    auto checkbox = make<tk::Checkbox>();
    std::vector<bool> seen;
    checkbox->on_change = [&seen](tk::ControlEvent event) -> QCoro::Task<> {
        // Read inside the handler, so the list records the value at the time of each event: true
        // after the first click, false after the second.
        seen.push_back(event.control_as<tk::Checkbox>()->value());
        return finished();
    };
    add(checkbox);
    click(*checkbox);
    click(*checkbox);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(checkbox->value());
}

// A checkbox in the middle of the window under an upper layer whose only control, a
// button, sits in its top right corner.
struct LayerCase {
    const char* name;
    tk::Color bgcolor = {};      // of the upper layer; empty: transparent
    bool nested = false;         // the button inside a second transparent box
    bool button_shown = true;    // false: the layer holds nothing visible
    bool shown_later = false;    // the button appears at a refresh after the add
    bool reaches_under = false;  // a click on the layer's empty part toggles the checkbox
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const LayerCase& layer_case, std::ostream* out) {
    *out << layer_case.name;
}

class UpperLayer : public EventsTest, public ::testing::WithParamInterface<LayerCase> {};

// Both layers share one stack, with the checkbox centred below and the button in the upper layer's
// corner. A click at the window's centre therefore meets the upper layer where it is empty.
TEST_P(UpperLayer, EmptyPartPassesClicksOnlyWhenTransparent) {
    const LayerCase& layer_case = GetParam();
    auto checkbox = make<tk::Checkbox>();
    auto under = make<tk::Container>();
    under->alignment = tk::Alignment::center;
    under->content = checkbox;
    auto button = button_counting_clicks();
    // The button starts hidden in two cases: "empty", where it stays so, and "shown_later", where
    // a refresh reveals it.
    button->visible = layer_case.button_shown && !layer_case.shown_later;
    auto corner = make<tk::Container>();
    corner->alignment = tk::Alignment::top_right;
    corner->content = button;
    // From here on layer is the outermost box, which is the corner box itself unless nested. The
    // colour goes on that box, so in "nested_coloured" the inner one stays transparent.
    auto layer = corner;
    if (layer_case.nested) {
        layer = make<tk::Container>();
        layer->content = corner;
    }
    layer->bgcolor = layer_case.bgcolor;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {under, layer};
    add(stack);
    if (layer_case.shown_later) {
        button->visible = true;
        // Just the button is refreshed, so the boxes around it must take account of a change made
        // below them.
        refresh(*button);
    }

    click(*checkbox);
    // A new checkbox is off and gets one click, so its value tells whether that click came
    // through.
    EXPECT_EQ(checkbox->value(), layer_case.reaches_under);
    if (layer_case.button_shown) {
        click(*button);
        // Exactly one event also proves that the earlier click on the checkbox did not reach the
        // button.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].control, button);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, UpperLayer,
    ::testing::Values(LayerCase{.name = "transparent", .reaches_under = true},
                      LayerCase{.name = "nested", .nested = true, .reaches_under = true},
                      LayerCase{.name = "empty", .button_shown = false, .reaches_under = true},
                      LayerCase{.name = "shown_later", .shown_later = true, .reaches_under = true},
                      LayerCase{.name = "coloured", .bgcolor = tk::colors::black},
                      LayerCase{
                          .name = "nested_coloured", .bgcolor = tk::colors::black, .nested = true}),
    [](const auto& layer) { return std::string(layer.param.name); });

TEST_F(EventsTest, LayerFollowsItsButtonWhenTheWindowResizes) {
    auto checkbox = make<tk::Checkbox>();
    auto under = make<tk::Container>();
    under->alignment = tk::Alignment::center;
    under->content = checkbox;
    auto button = button_counting_clicks();
    auto layer = make<tk::Container>();
    layer->alignment = tk::Alignment::top_right;
    layer->content = button;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {under, layer};
    add(stack);
    // The new width moves both the corner and the centre. Click areas worked out for the old size
    // would miss the button or cover the checkbox.
    page.window_width = 600;
    refresh_page();
    click(*button);
    EXPECT_EQ(events.size(), 1u);
    click(*checkbox);
    EXPECT_TRUE(checkbox->value());
}

QCoro::Task<> fail_after_a_turn(std::string message) {
    // The pause makes the task fail from the event loop, after the handler has already returned
    // it. The message is a by-value parameter so that it survives the suspension.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error(message);
}

TEST_F(EventsTest, FailingHandlerIsLoggedAndTheLoopGoesOn) {
    LogCapture log;
    auto button = make<tk::TextButton>();
    int clicks = 0;
    button->on_click = [&clicks](tk::ControlEvent) {
        ++clicks;
        return fail_after_a_turn("handler broke");
    };
    add(button);
    click(*button);
    // The failure comes some time after the click, so the log has to be polled.
    ASSERT_TRUE(run_until([&] { return !log.texts_at("error").empty(); }));
    EXPECT_TRUE(log.contains("error", "click handler failed: handler broke"));
    // A second click shows that the button still works after its handler failed.
    click(*button);
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventsTest, HandlerThrowingBeforeItsTaskIsLoggedToo) {
    LogCapture log;
    auto button = make<tk::TextButton>();
    // With no co_await or co_return this is a plain function, so the exception leaves the call
    // itself and no task exists to carry it.
    button->on_click = [](tk::ControlEvent) -> QCoro::Task<> {
        throw std::runtime_error("no task");
    };
    add(button);
    click(*button);
    EXPECT_TRUE(log.contains("error", "click handler failed: no task"));
}

TEST_F(EventsTest, TabOpenedByAClickLogsItsOwnBadProperties) {
    auto bad = make<tk::Container>();
    bad->bgcolor = "not a colour";
    auto strip = make<tk::TabStrip>();
    strip->expand = true;
    // The bad container goes into the second tab, which is not the one open at first.
    for (const auto& content : std::vector<tk::ControlPtr>{make<tk::Text>(), bad}) {
        auto tab = make<tk::Tab>();
        tab->text = "tab";
        tab->content = content;
        strip->tabs.edit().push_back(tab);
    }
    auto other = make<tk::Text>();
    add(strip);
    add(other);

    // Capture starts after both adds, so the single error counted below can come only from opening
    // the tab.
    LogCapture log;
    auto* bar = tk::widget_of(*strip)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // Tabs count from 0, so index 1 is the one holding the bad container.
    const QPoint at = bar->mapTo(page.window(), bar->tabRect(1).center());
    QTest::mouseClick(page.window()->windowHandle(), Qt::LeftButton, {}, at);
    settle();
    ASSERT_NE(tk::widget_of(*bad), nullptr);  // the click opened the second tab
    const auto errors = log.texts_at("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("not a colour"), std::string::npos) << errors.front();

    other->value = "unrelated";
    // The bad colour was reported when its tab opened and must not surface again in the refresh of
    // an unrelated control.
    EXPECT_NO_THROW(refresh(*other));
}

}  // namespace
}  // namespace velmora::testing
