// Clicks and changes: what reaches the handlers, and what a failing handler costs.
#include <QCoro/QCoroTimer>
#include <QTest>
#include <QWindow>
#include <array>

#include "log_capture.hpp"
#include "page_fixture.hpp"

namespace velmora::testing {
namespace {

QCoro::Task<> finished() {
    co_return;
}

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
        button->on_click = [this](tk::ControlEvent event) -> QCoro::Task<> {
            return record(std::move(event), events);
        };
        return button;
    }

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
    stack->controls = {under, button};
    add(stack);
    const QPoint at = tk::widget_of(*button)->mapTo(page.window(), QPoint(2, 2));
    switch (GetParam()) {
        case Blocked::disabled_and_refreshed:
            button->disabled = true;
            refresh(*button);
            break;
        case Blocked::disabled_not_yet_refreshed:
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
        seen.push_back(event.control_as<tk::Checkbox>()->value());
        return finished();
    };
    add(checkbox);
    click(*checkbox);
    click(*checkbox);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(checkbox->value());
}

QCoro::Task<> fail_after_a_turn(std::string message) {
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
    ASSERT_TRUE(run_until([&] { return !log.texts_at("error").empty(); }));
    EXPECT_TRUE(log.contains("error", "click handler failed: handler broke"));
    click(*button);
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventsTest, HandlerThrowingBeforeItsTaskIsLoggedToo) {
    LogCapture log;
    auto button = make<tk::TextButton>();
    button->on_click = [](tk::ControlEvent) -> QCoro::Task<> {
        throw std::runtime_error("no task");
    };
    add(button);
    click(*button);
    EXPECT_TRUE(log.contains("error", "click handler failed: no task"));
}

}  // namespace
}  // namespace velmora::testing
