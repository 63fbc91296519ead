// A long list view realises only what is near its viewport: order, estimated heights,
// properties written while out of view, and scrolling by wheel and keys.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include "page_fixture.hpp"
#include "toolkit/rendering/list_extents.hpp"

namespace velmora::testing {
namespace {

using tk::detail::ListExtents;

// The second and third arguments of reset() are the gap between items and the padding at both
// ends. The measured heights 40 and 60 give a mean of 50 for items 2 and 3, so the total is 5 +
// 200 + 30 + 5 = 240.
TEST(ListExtentsTest, UnmeasuredItemsCountAtTheMeanOfTheMeasuredOnes) {
    ListExtents extents;
    extents.reset(4, 10, 5);
    // The result tells whether the call changed anything, so setting the same height again gives
    // false.
    EXPECT_TRUE(extents.set_height(0, 40));
    EXPECT_TRUE(extents.set_height(1, 60));
    EXPECT_FALSE(extents.set_height(1, 60));  // nothing moved
    EXPECT_EQ(extents.height(3), 50);
    EXPECT_EQ(extents.top(0), 5);
    EXPECT_EQ(extents.top(2), 5 + 40 + 10 + 60 + 10);
    EXPECT_EQ(extents.total(), 5 + 40 + 60 + 50 + 50 + 3 * 10 + 5);
}

TEST(ListExtentsTest, HiddenItemsTakeNeitherRoomNorGap) {
    ListExtents extents;
    extents.reset(3, 10, 0);
    extents.set_height(0, 20);
    extents.set_hidden(1);
    extents.set_height(2, 20);
    // Item 2 starts after item 0 and a single gap, 20 + 10 = 30. Were the hidden item's gap still
    // counted, it would be 40.
    EXPECT_EQ(extents.top(2), 30);
    EXPECT_EQ(extents.total(), 50);
    extents.set_hidden(0);
    extents.set_hidden(2);
    // With no item left there are no gaps either, so the total must come to 0 although two heights
    // were measured.
    EXPECT_EQ(extents.total(), 0);
}

// Three items of 10 cover rows 0 to 9, 10 to 19 and 20 to 29. A point on a boundary belongs to the
// item that starts there, so 10 gives 1. Points above the list give the first item, and points at
// or past the end give the item count, 3, which is not a valid index.
TEST(ListExtentsTest, FirstBelowFindsTheItemReachingPastAPoint) {
    ListExtents extents;
    extents.reset(3, 0, 0);
    for (std::size_t index = 0; index < 3; ++index) {
        extents.set_height(index, 10);
    }
    struct Case {
        std::int64_t y;
        std::size_t expected;
    };
    for (const auto& [y, expected] : {Case{-5, 0}, Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{29, 2},
                                      Case{30, 3}, Case{1000, 3}}) {
        EXPECT_EQ(extents.first_below(y), expected) << "at " << y;
    }
}

// Forgetting makes each item unmeasured but keeps the last mean, 30 here, so estimates do not
// collapse before new heights arrive.
TEST(ListExtentsTest, ForgottenHeightsKeepTheirMeanAsTheNextEstimate) {
    ListExtents extents;
    extents.reset(2, 0, 0);
    extents.set_height(0, 30);
    extents.forget_heights();
    EXPECT_FALSE(extents.measured(0));
    EXPECT_EQ(extents.height(1), 30);
}

// Words enough for a line or two of a card.
const std::string sentence =
    "A description long enough to fill a good part of a line of the list, and some more. ";

// A list of `count` tiles whose descriptions take from one to several lines.
class ListViewTest : public PageTest {
  protected:
    // The list member is initialised before this body runs, so it can be set up here, ahead of
    // fill() putting it on the page.
    ListViewTest() {
        list->expand = true;
        list->spacing = 10;
        list->padding = 10;
    }

    // Builds all the cards first and then adds the list once. The three vectors run in parallel:
    // index i in each belongs to the same card.
    void fill(int count) {
        for (int i = 0; i < count; ++i) {
            auto title = make<tk::Text>();
            title->value = "Program " + std::to_string(i);
            auto description = make<tk::Text>();
            description->value = "end";
            // Descriptions cycle through 0, 1, 2 and 3 sentences before the closing word, so
            // heights differ and an estimate from the mean is wrong for many cards.
            for (int line = 0; line < i % 4; ++line) {
                description->value = sentence + description->value().str();
            }
            auto subtitle = make<tk::Container>();
            subtitle->content = description;
            auto checkbox = make<tk::Checkbox>();
            auto tile = make<tk::ListTile>();
            tile->title = title;
            tile->subtitle = subtitle;
            tile->trailing = checkbox;
            auto card = make<tk::Card>();
            card->content = tile;
            cards.push_back(card);
            checkboxes.push_back(checkbox);
            descriptions.push_back(description);
        }
        list->controls = {cards.begin(), cards.end()};
        add(list);
    }

    // Goes by whether a card has a widget at this moment. The indices come out ascending, which
    // lets callers treat front() and back() as the ends of the realised range.
    std::vector<std::size_t> realised() const {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (tk::widget_of(*cards[i]) != nullptr) {
                indices.push_back(i);
            }
        }
        return indices;
    }

    std::shared_ptr<tk::ListView> list = make<tk::ListView>();
    std::vector<std::shared_ptr<tk::Card>> cards;
    std::vector<std::shared_ptr<tk::Checkbox>> checkboxes;
    std::vector<std::shared_ptr<tk::Text>> descriptions;
};

TEST_F(ListViewTest, ScrollingRealisesCardsInOrderAndDropsThoseLeftBehind) {
    fill(120);
    const auto at_top = realised();
    ASSERT_FALSE(at_top.empty());
    EXPECT_EQ(at_top.front(), 0u);
    // Far fewer than the 120 cards may have widgets at the top; a list that realised everything
    // would fail here.
    EXPECT_LT(at_top.size(), 30u);
    EXPECT_EQ(tk::widget_of(*checkboxes.back()), nullptr);

    std::size_t highest = 0;
    std::vector<std::size_t> first_seen;
    scroll_through(*list, [&] {
        const auto now = realised();
        // Inside the lambda a failed ASSERT leaves only this call, not the test. It still protects
        // the front() and back() calls below.
        ASSERT_FALSE(now.empty());
        // One unbroken run of cards, never behind what was already reached.
        EXPECT_EQ(now.back() - now.front() + 1, now.size());
        EXPECT_GE(now.back(), highest);
        // Adds the cards reached since the last position: with 3 as the highest so far and 6 now,
        // it pushes 4, 5 and 6. A highest of 0 means nothing was counted yet, so card 0 is
        // included.
        for (std::size_t index = highest == 0 ? 0 : highest + 1; index <= now.back(); ++index) {
            first_seen.push_back(index);
        }
        highest = std::max(highest, now.back());
    });
    EXPECT_EQ(highest, cards.size() - 1);
    // Together with the check above, this shows that each card was counted exactly once on the way
    // down.
    EXPECT_EQ(first_seen.size(), cards.size());
    EXPECT_EQ(tk::widget_of(*cards.front()), nullptr);
}

TEST_F(ListViewTest, TheScrollBarCoversTheWholeListOnceMeasured) {
    fill(40);
    int last_bottom = 0;
    scroll_through(*list, [&] {
        // The last card has a widget only near the end of the scroll. Later positions overwrite
        // earlier ones, so the value kept is the one taken when the most heights were known.
        if (const QWidget* last = tk::widget_of(*cards.back())) {
            last_bottom = last->geometry().bottom() + scroll_bar(*list).value();
        }
    });
    const QWidget* viewport = tk::widget_of(*cards.back())->parentWidget();
    // The bar's maximum plus the viewport height is the height of the content. On the other side,
    // + 1 turns the inclusive bottom row into a height and 10 is the padding below the last card.
    EXPECT_EQ(scroll_bar(*list).maximum() + viewport->height(), last_bottom + 1 + 10);
}

TEST_F(ListViewTest, CheckboxTickedOutOfViewShowsTickedWhenScrolledIn) {
    fill(80);
    const auto& far = checkboxes[60];
    // The test depends on this card being out of view, or the write below would go straight to a
    // widget.
    ASSERT_EQ(tk::widget_of(*far), nullptr);
    far->value = true;
    // Taken after the write and before both refreshes, so any sync they cause for a card without
    // widgets would show as a difference.
    const auto syncs = tk::sync_count();
    refresh(*cards[60]);
    refresh_page();
    EXPECT_EQ(tk::sync_count(), syncs);  // nothing on screen to bring in line
    EXPECT_EQ(tk::widget_of(*far), nullptr);

    scroll_through(*list, [&] {
        // The widget is made anew on the way down, so its state can only come from the value
        // stored in the control. The cast relies on checkboxes being realised as a
        // QAbstractButton.
        if (const auto* shown = static_cast<QAbstractButton*>(tk::widget_of(*far))) {
            EXPECT_TRUE(shown->isChecked());
        }
    });
    // Going back to the top must drop the widget again, though the box was changed and shown in
    // between.
    scroll_to(*list, 0);
    EXPECT_EQ(tk::widget_of(*far), nullptr);
}

TEST_F(ListViewTest, AWrittenTextChangesTheHeightOfItsRealisedCard) {
    fill(20);
    QWidget* card = tk::widget_of(*cards[0]);
    // Card 0 has only the closing word as its description, so four sentences are certain to need
    // more room.
    const int before = card->height();
    const QWidget* next = tk::widget_of(*cards[1]);
    descriptions[0]->value = sentence + sentence + sentence + sentence;
    refresh(*cards[0]);
    // The new height reaches the list through the layout requests of the card's widgets.
    ASSERT_TRUE(run_until([&] { return card->height() > before; }));
    // The neighbour must have been pushed down as well; a card that grew alone would overlap it.
    EXPECT_GT(next->y(), card->geometry().bottom());
}

// Wheel and keys move the list as far as they moved a QScrollArea.
struct ScrollCase {
    const char* label;
    std::function<void(QWidget& viewport)> send;
    std::function<int(const QScrollBar& bar)> expected;
};

class ScrollInput : public ListViewTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollInput, MovesTheListByTheStepsOfAScrollArea) {
    fill(100);
    QWidget* viewport = tk::widget_of(*cards[0])->parentWidget();
    // Key presses are meant for the list's own widget, so it gets the focus first.
    tk::widget_of(*list)->setFocus();
    GetParam().send(*viewport);
    settle();
    EXPECT_EQ(scroll_bar(*list).value(), GetParam().expected(scroll_bar(*list)));
}

// An angle delta of -120 is one notch of a common wheel, turned towards the user. The pixel delta
// is left null, so the angle is what counts. sendEvent() delivers at once, before the function
// returns.
void wheel_down(QWidget& viewport) {
    const QPointF at(viewport.rect().center());
    QWheelEvent wheel(at, viewport.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport, &wheel);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ScrollInput,
    ::testing::Values(ScrollCase{"wheel", wheel_down,
                                 [](const QScrollBar& bar) {
                                     return QApplication::wheelScrollLines() * bar.singleStep();
                                 }},
                      ScrollCase{"down",
                                 [](QWidget& viewport) {
                                     // The viewport's parent is the list widget, which handles the
                                     // keys; the viewport is only the area the cards are drawn in.
                                     QTest::keyClick(viewport.parentWidget(), Qt::Key_Down);
                                 },
                                 [](const QScrollBar&) {
                                     return 20;
                                 }},
                      ScrollCase{"page_down",
                                 [](QWidget& viewport) {
                                     QTest::keyClick(viewport.parentWidget(), Qt::Key_PageDown);
                                 },
                                 [](const QScrollBar& bar) {
                                     return bar.pageStep();
                                 }}),
    [](const ::testing::TestParamInfo<ScrollCase>& input) { return input.param.label; });

TEST_F(ListViewTest, AClickOnARealisedCheckboxReachesItsHandler) {
    fill(80);
    std::vector<bool> changes;
    // The handler is a coroutine that refers to changes, so the vector must outlive any run of it.
    // It notes the value after the click, which shows that the control was updated before its
    // handler ran.
    checkboxes[60]->on_change = [&changes](tk::ControlEvent event) -> QCoro::Task<> {
        changes.push_back(event.control_as<tk::Checkbox>()->value());
        co_return;
    };
    scroll_through(*list, [&] {
        // Card 60 gets its widget only during the scroll, so the click happens there. Once a
        // change is recorded no further click is sent, as a second one would untick the box.
        if (QWidget* shown = tk::widget_of(*checkboxes[60]); shown && changes.empty()) {
            QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
        }
    });
    // The handler may run only after the scroll has ended, so the test waits for its effect.
    ASSERT_TRUE(run_until([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(checkboxes[60]->value());
}

// Tab and Shift+Tab go from card to card as through an eager list: into cards not realised
// yet, scrolled into view, and out of the list past its ends.
class ListViewFocusTest : public ListViewTest {
  protected:
    // The list goes between two buttons, which gives Tab a place to come from and to leave to at
    // both ends.
    void SetUp() override {
        add(before);
        fill(40);
        add(after);
    }

    // The window remembers its focus widget even while it is not the active window, so the tests
    // do not depend on activation.
    QWidget* focused() const { return page.window()->focusWidget(); }

    void press_tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), Qt::Key_Tab, modifiers);
    }

    // Whether the focused widget is a card's checkbox, whole in the viewport.
    ::testing::AssertionResult shows_focused(std::size_t card) const {
        QWidget* checkbox = tk::widget_of(*checkboxes[card]);
        // The null check comes first: without it, a card with no widget would match a window with
        // no focus.
        if (checkbox == nullptr || focused() != checkbox) {
            return ::testing::AssertionFailure() << "card " << card << " has not the focus";
        }
        // Looks up the viewport by the object name Qt gives it. Searching direct children only
        // keeps a scroll area inside a card from being found instead.
        const QWidget* viewport = tk::widget_of(*list)->findChild<QWidget*>(
            "qt_scrollarea_viewport", Qt::FindDirectChildrenOnly);
        // Both rectangles must be in viewport coordinates. contains() asks for the whole checkbox,
        // so one cut off at an edge counts as out of view.
        const QRect where(checkbox->mapTo(viewport, QPoint(0, 0)), checkbox->size());
        if (!viewport->rect().contains(where)) {
            return ::testing::AssertionFailure() << "card " << card << " is out of view";
        }
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<tk::TextButton> before = make<tk::TextButton>();
    std::shared_ptr<tk::TextButton> after = make<tk::TextButton>();
};

TEST_F(ListViewFocusTest, TabWalksEveryCardInOrderThenLeavesTheList) {
    // Makes sure the walk has to realise cards as it goes; with all of them present from the start
    // it would prove little.
    ASSERT_EQ(tk::widget_of(*checkboxes.back()), nullptr);
    tk::widget_of(*checkboxes[0])->setFocus(Qt::TabFocusReason);
    for (std::size_t card = 1; card < checkboxes.size(); ++card) {
        press_tab();
        // Stops at the first card missed, since every later Tab would start from the wrong widget.
        ASSERT_TRUE(shows_focused(card));
    }
    press_tab();
    EXPECT_EQ(focused(), tk::widget_of(*after));
}

TEST_F(ListViewFocusTest, ShiftTabWalksBackToTheListItselfThenLeavesIt) {
    scroll_to(*list, scroll_bar(*list).maximum());
    ASSERT_EQ(tk::widget_of(*checkboxes[0]), nullptr);
    tk::widget_of(*checkboxes.back())->setFocus(Qt::TabFocusReason);
    // The index is unsigned, so it is tested and then lowered: with 40 cards the body runs for 38
    // down to 0 and the loop ends before the wrapped value is used.
    for (std::size_t card = checkboxes.size() - 1; card-- > 0;) {
        press_tab(Qt::ShiftModifier);
        ASSERT_TRUE(shows_focused(card));
    }
    press_tab(Qt::ShiftModifier);
    // The list widget is a stop of its own between the button before it and the first card, so
    // leaving backwards takes two presses.
    EXPECT_EQ(focused(), tk::widget_of(*list));
    press_tab(Qt::ShiftModifier);
    EXPECT_EQ(focused(), tk::widget_of(*before));
}

// Starts with the list at its end, where the first card is out of view. The second Tab must go to
// card 0 and scroll it in, not to the first card that happens to be visible.
TEST_F(ListViewFocusTest, TabFromTheListEntersItsFirstCardWhereverItIsScrolled) {
    scroll_to(*list, scroll_bar(*list).maximum());
    tk::widget_of(*before)->setFocus(Qt::TabFocusReason);
    press_tab();
    ASSERT_EQ(focused(), tk::widget_of(*list));
    press_tab();
    EXPECT_TRUE(shows_focused(0));
}

}  // namespace
}  // namespace velmora::testing
