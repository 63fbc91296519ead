// Drawing order, placement and visibility, checked on grabbed pixels and widget geometry.
#include <QLabel>
#include <optional>

#include "page_fixture.hpp"

namespace velmora::testing {
namespace {

// Reference colours compared through near() with pixels grabbed from the page.
const QColor white(Qt::white);
const QColor red(0xFF, 0, 0);
const QColor blue(0, 0, 0xFF);

using LayoutTest = PageTest;

// Layers run from bottom to top, in the order they are pushed into the stack; seen is the colour
// expected at the middle of the page.
struct StackCase {
    std::vector<tk::Color> layers;
    QColor seen;
};

class StackOrder : public PageTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackOrder, LaterLayersDrawOverEarlierOnes) {
    auto stack = make<tk::Stack>();
    stack->expand = true;
    for (const auto& color : GetParam().layers) {
        // The layers are put in place before add(), so the first realisation already draws them
        // and no refresh is needed.
        stack->controls.edit().push_back(filled_box(color));
    }
    add(stack);
    EXPECT_TRUE(near(pixel({200, 150}), GetParam().seen)) << pixel({200, 150}).name().toStdString();
}

// The first two cases use the same two colours in opposite orders, so a stack that ignored the
// order of its controls would fail one of them.
INSTANTIATE_TEST_SUITE_P(Orders, StackOrder,
                         ::testing::Values(StackCase{{"#FF0000", "#0000FF"}, blue},
                                           StackCase{{"#0000FF", "#FF0000"}, red},
                                           StackCase{{"#0000FF", ""}, blue}));

// The style is held by a shared pointer, so the test can write to it after the button is on the
// page. Such a write must stay off the screen until the button itself is refreshed.
TEST_F(LayoutTest, ButtonBackgroundFollowsItsStyleAtTheNextRefresh) {
    auto style = std::make_shared<tk::ButtonStyle>();
    style->bgcolor = tk::colors::grey;
    style->color = tk::colors::white;
    style->padding = 16;
    style->shape = tk::RoundedRectangle{8};
    auto button = make<tk::TextButton>();
    button->text = "Install";
    button->style = style;
    add(button);
    // With a padding of 16, x = 8 falls halfway into the left padding, clear of the text. Half the
    // height keeps the point away from the rounded corners, so the pixel shows plain background.
    const QPoint inside_padding(8, tk::widget_of(*button)->height() / 2);
    EXPECT_TRUE(near(pixel_of(*button, inside_padding), tk::to_qcolor(tk::colors::grey)));

    style->bgcolor = "#1976D2";
    // Letting pending events run must not pick up the new colour. Without this step the test could
    // not tell a write that waits for a refresh from one that is applied a little later.
    settle();
    EXPECT_TRUE(near(pixel_of(*button, inside_padding), tk::to_qcolor(tk::colors::grey)));
    refresh(*button);
    EXPECT_TRUE(near(pixel_of(*button, inside_padding), QColor(0x19, 0x76, 0xD2)));
}

// Both lists hold the same two controls, so the refresh has to restack widgets that already exist.
// Red starts at the bottom, hidden by blue, and must end on top.
TEST_F(LayoutTest, ReorderedLayersRedrawInTheNewOrder) {
    auto red_box = filled_box("#FF0000");
    auto blue_box = filled_box("#0000FF");
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {red_box, blue_box};
    add(stack);
    stack->controls = {blue_box, red_box};
    refresh(*stack);
    EXPECT_TRUE(near(pixel({200, 150}), red));
    // The list must hand back the very same control object, not an equal one: shared pointers
    // compare by address.
    EXPECT_EQ(stack->controls()[1], red_box);
}

// Takes one overlay through hidden, shown and translucent. Each write is followed by a refresh of
// the overlay alone, so the stack must redraw properly without being refreshed itself.
TEST_F(LayoutTest, InvisibleOverlayIsNotDrawnUntilShown) {
    auto overlay = filled_box(tk::colors::black);
    overlay->visible = false;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {filled_box(tk::colors::white), overlay};
    add(stack);
    EXPECT_TRUE(near(pixel({200, 150}), white));

    overlay->visible = true;
    refresh(*overlay);
    EXPECT_TRUE(near(pixel({200, 150}), Qt::black));

    // Black at 0.8 over white leaves 255 * (1 - 0.8) = 51 in each channel, hence the grey expected
    // below.
    overlay->opacity = 0.8;  // over white: a dark grey
    refresh(*overlay);
    EXPECT_TRUE(near(pixel({200, 150}), QColor(51, 51, 51), 6))
        << pixel({200, 150}).name().toStdString();
}

// A strip without tabs is the top layer and covers the whole stack. It must neither paint over the
// red box nor hide the message inside it.
TEST_F(LayoutTest, EmptyTabStripLeavesWhatLiesUnderReadable) {
    auto message = make<tk::Text>();
    message->value = "error text";
    auto under = filled_box("#FF0000");
    under->content = message;
    auto strip = make<tk::TabStrip>();
    strip->expand = true;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {under, strip};
    add(stack);
    EXPECT_TRUE(near(pixel({200, 150}), red));
    EXPECT_TRUE(tk::widget_of(*message)->isVisible());
    // Clicks go through it too.
    EXPECT_NE(page.window()->childAt(200, 150), tk::widget_of(*strip));
}

TEST_F(LayoutTest, StackLayerWithLeftAndSizeSitsAtItsOffset) {
    // The window must be wide enough for the box, which ends at 850 + 300 = 1150. The size is set
    // before add(), so the first layout already uses it.
    page.window_width = 1200;
    page.window_height = 800;
    auto box = make<tk::Container>();
    box->left = 850;
    box->width = 300;
    box->height = 100;
    auto stack = make<tk::Stack>();
    stack->expand = true;
    stack->controls = {filled_box(""), box};
    add(stack);
    // Only left is given, so the box keeps to the top edge with y = 0.
    EXPECT_EQ(tk::widget_of(*box)->geometry(), QRect(850, 0, 300, 100));
    // A layer without offset or size fills the stack, even beside a layer that is placed by hand.
    EXPECT_EQ(tk::widget_of(*stack->controls()[0])->geometry(), QRect(0, 0, 1200, 800));
}

// An empty alignment stands for a container whose alignment was never set, which differs from
// asking for a corner by name.
struct AlignCase {
    std::optional<tk::Alignment> alignment;
    QRect expected;  // of a 100x50 child in a 400x300 box
};

class ContainerAlignment : public PageTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(ContainerAlignment, PlacesTheContent) {
    auto child = make<tk::Container>();
    child->width = 100;
    child->height = 50;
    auto box = make<tk::Container>();
    box->expand = true;
    box->alignment = GetParam().alignment;
    box->content = child;
    add(box);
    // The child has a fixed size, so only its position can vary between the cases.
    EXPECT_EQ(tk::widget_of(*child)->geometry(), GetParam().expected);
}

// Centred, the child gets x = (400 - 100) / 2 = 150 and y = (300 - 50) / 2 = 125. At the top right
// x = 400 - 100 = 300. With no alignment it stays at the origin and keeps its own size.
INSTANTIATE_TEST_SUITE_P(
    Alignments, ContainerAlignment,
    ::testing::Values(AlignCase{tk::Alignment::center, QRect(150, 125, 100, 50)},
                      AlignCase{tk::Alignment::top_right, QRect(300, 0, 100, 50)},
                      AlignCase{std::nullopt, QRect(0, 0, 100, 50)}));

// The child has no size of its own and so takes all the room the margins leave: 400 - 10 - 30 =
// 360 wide and 300 - 20 - 40 = 240 high. Four different margins make swapped sides show up.
TEST_F(LayoutTest, MarginInsetsTheContent) {
    auto child = make<tk::Container>();
    auto box = make<tk::Container>();
    box->expand = true;
    box->margin = tk::Margin{.left = 10, .top = 20, .right = 30, .bottom = 40};
    box->content = child;
    add(box);
    EXPECT_EQ(tk::widget_of(*child)->geometry(), QRect(10, 20, 360, 240));
}

struct WrapCase {
    bool wrap;
    bool second_on_next_line;
};

class RowWrap : public PageTest, public ::testing::WithParamInterface<WrapCase> {};

// Two children of 250 need 500 pixels where the page has 400, so the second cannot fit beside the
// first. Both modes run the same code, and only the expected answer differs.
TEST_P(RowWrap, ChildThatDoesNotFitMovesToTheNextLineOnlyWhenWrapping) {
    auto first = make<tk::Container>();
    auto second = make<tk::Container>();
    for (const auto& child : {first, second}) {
        child->width = 250;
        child->height = 20;
    }
    auto row = make<tk::Row>();
    row->wrap = GetParam().wrap;
    row->controls = {first, second};
    add(row);
    const QRect a = tk::widget_of(*first)->geometry();
    const QRect b = tk::widget_of(*second)->geometry();
    // The comparison is itself compared with the flag, so the case without wrapping also checks
    // something: the second child must not start below the first. QRect::bottom() is the last row
    // inside the rectangle, which makes the strict comparison exact.
    EXPECT_EQ(b.top() > a.bottom(), GetParam().second_on_next_line);
    EXPECT_EQ(b.left() == a.left(), GetParam().second_on_next_line);
}

INSTANTIATE_TEST_SUITE_P(Modes, RowWrap,
                         ::testing::Values(WrapCase{true, true}, WrapCase{false, false}));

// The spacer takes what the name, the badge and the two gaps of 5 leave over. QRect::right() is
// left + width - 1, so a badge flush with the end of a 400 wide row reports 399.
TEST_F(LayoutTest, ExpandingSpacerPushesTheLastChildToTheRowEnd) {
    auto name = make<tk::Text>();
    name->value = "name";
    auto spacer = make<tk::Container>();
    spacer->expand = true;
    auto badge = make<tk::Container>();
    badge->width = 32;
    badge->height = 32;
    auto row = make<tk::Row>();
    row->controls = {name, spacer, badge};
    row->spacing = 5;
    add(row);
    EXPECT_EQ(tk::widget_of(*badge)->geometry().right(), 399);
}

// A control has no widget until it is realised, and widget_of() then gives null. The test uses
// this to tell a tab that was never opened from one that is merely hidden.
TEST_F(LayoutTest, TabContentIsRealisedWhenItsTabIsFirstShown) {
    auto first = make<tk::Text>();
    auto second = make<tk::Text>();
    auto strip = make<tk::TabStrip>();
    strip->expand = true;
    for (const auto& content : {first, second}) {
        auto tab = make<tk::Tab>();
        tab->text = "tab";
        tab->content = content;
        strip->tabs.edit().push_back(tab);
    }
    add(strip);
    EXPECT_NE(tk::widget_of(*first), nullptr);
    EXPECT_EQ(tk::widget_of(*second), nullptr);

    // Written while there is no widget to receive it. The value has to be kept in the control and
    // read when the tab is realised.
    second->value = "written while hidden";
    strip->selected_index = 1;
    refresh(*strip);
    // Stops the test here on null, as the lines below dereference the widget.
    ASSERT_NE(tk::widget_of(*second), nullptr);
    EXPECT_TRUE(tk::widget_of(*second)->isVisible());
    EXPECT_FALSE(tk::widget_of(*first)->isVisible());
    // The cast is unchecked and relies on a text control being realised as a QLabel. Should that
    // widget type change, this line must change with it.
    EXPECT_EQ(static_cast<QLabel*>(tk::widget_of(*second))->text(), "written while hidden");
}

// At 0.5 of 200 pixels the fill ends at x = 100, so x = 50 lies inside it and x = 150 beyond. A
// bar of 6 centred in a height of 20 covers rows 7 to 12: row 10 hits it, row 2 does not.
TEST_F(LayoutTest, ProgressBarFillsItsFractionAndMovesWhenIndeterminate) {
    auto bar = make<tk::ProgressBar>();
    bar->width = 200;
    bar->height = 20;
    bar->bar_height = 6;
    bar->color = "#0000FF";
    bar->value = 0.5;
    add(bar);
    EXPECT_TRUE(near(pixel_of(*bar, {50, 10}), blue));
    EXPECT_FALSE(near(pixel_of(*bar, {150, 10}), blue));  // the track, past the fraction
    EXPECT_TRUE(near(pixel_of(*bar, {50, 2}), white));    // outside the bar's height

    // No value means indeterminate. The refresh comes before the first grab so that both images
    // show this mode; otherwise the change of mode alone would make them differ.
    bar->value = std::nullopt;
    refresh(*bar);
    const QImage first = tk::widget_of(*bar)->grab().toImage();
    settle();
    process_events(std::chrono::milliseconds(100));
    EXPECT_NE(tk::widget_of(*bar)->grab().toImage(), first);
}

TEST_F(LayoutTest, TileSlotsReadBackAsTheControlsShown) {
    auto leading = make<tk::Image>();
    auto title = make<tk::Text>();
    auto trailing = make<tk::Checkbox>();
    auto tile = make<tk::ListTile>();
    tile->leading = leading;
    tile->title = title;
    tile->trailing = trailing;
    auto card = make<tk::Card>();
    card->content = tile;
    auto list = make<tk::ListView>();
    list->controls = {card};
    add(list);
    // The content comes back as a general control, and control_cast() turns it into the concrete
    // type. The last check of this test shows that a wrong type throws instead of giving null.
    const auto shown_tile = tk::control_cast<tk::ListTile>(card->content());
    EXPECT_EQ(shown_tile, tile);
    EXPECT_EQ(shown_tile->trailing(), trailing);
    EXPECT_TRUE(tk::widget_of(*trailing)->isVisible());
    // geometry() is relative to the parent widget, so this comparison means something only while
    // both slots share one parent.
    EXPECT_LT(tk::widget_of(*leading)->geometry().left(),
              tk::widget_of(*trailing)->geometry().left());
    EXPECT_THROW(tk::control_cast<tk::Checkbox>(card->content()), std::logic_error);
}

// A catalogue card: icon, title, a description in a margin box, checkbox.
std::shared_ptr<tk::Card> card_describing(std::shared_ptr<tk::Text> description) {
    auto icon = make<tk::Image>();
    // The icon's height sets a floor for the card, and the bound on short cards at the end of the
    // next test counts on it.
    icon->width = 48.0;
    icon->height = 48.0;
    auto name = make<tk::Text>();
    name->value = "Program";
    auto title = make<tk::Row>();
    title->controls = {name};
    auto subtitle = make<tk::Container>();
    // Only this function's copy of the pointer is moved. The caller keeps its own, and finds the
    // label's widget through it later.
    subtitle->content = std::move(description);
    subtitle->margin = tk::Margin{.left = 10};
    auto tile = make<tk::ListTile>();
    tile->leading = icon;
    tile->title = title;
    tile->subtitle = subtitle;
    tile->trailing = make<tk::Checkbox>();
    auto card = make<tk::Card>();
    card->content = tile;
    return card;
}

TEST_F(LayoutTest, CardGrowsToItsWrappedSubtitleAndShortOnesStayCompact) {
    page.window_width = 800;
    page.window_height = 400;  // the list scrolls: its content is taller than the window
    std::string wrapping;
    for (int i = 0; i < 40; ++i) {
        wrapping += "word" + std::to_string(i) + " ";
    }
    std::vector<std::shared_ptr<tk::Text>> texts;
    auto list = make<tk::ListView>();
    list->width = 700.0;
    list->spacing = 10;
    list->padding = 10;
    list->expand = true;
    // Short and long cards alternate unevenly, so short ones are checked both before and after
    // tall ones. The first must be short, because it supplies the reference height.
    for (const bool multi_line : {false, true, true, false, true, true}) {
        auto text = make<tk::Text>();
        text->value =
            multi_line ? "first line\n" + wrapping + "\nthird line\n" + wrapping : "one short line";
        texts.push_back(text);
        list->controls.edit().push_back(card_describing(text));
    }
    add(list);

    // Read before scrolling, while the first card is sure to have a widget.
    const int short_height = tk::widget_of(*list->controls()[0])->height();
    // Positions in the list's content, which the scrolled viewport shows a part of.
    std::vector<std::optional<QRect>> cards(texts.size());
    scroll_through(*list, [&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QWidget* label = tk::widget_of(*texts[i]);
            const QWidget* card = tk::widget_of(*list->controls()[i]);
            // Skips cards that have no widget at this position and those already recorded, so each
            // card is measured once, when first seen.
            if (card == nullptr || cards[i]) {
                continue;
            }
            // A wrapped label needs more height the narrower it is, so it is checked against the
            // width it really got. Less height than this would cut off its last lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "card " << i;
            EXPECT_GE(label->height(), label->sizeHint().height()) << "card " << i;
            const QRect in_card(label->mapTo(card, QPoint(0, 0)), label->size());
            EXPECT_TRUE(card->rect().contains(in_card)) << "card " << i;
            // A card's y counts from the top of the viewport, so adding the scroll position gives
            // its place in the whole content: y = -50 at position 500 is 450.
            cards[i] = card->geometry().translated(0, scroll_bar(*list).value());
        }
    });
    // One above the first row, so that even a card at y = 0 would pass the first comparison.
    int previous_bottom = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(cards[i]) << "card " << i << " never came into view";
        EXPECT_GT(cards[i]->y(), previous_bottom) << "card " << i << " overlaps the one before";
        previous_bottom = cards[i]->bottom();
        if (texts[i]->value() == "one short line") {
            EXPECT_EQ(cards[i]->height(), short_height);
        } else {
            EXPECT_GT(cards[i]->height(), 2 * short_height);
        }
    }
    // Compact: the icon and the tile's padding set a short card's height.
    EXPECT_LE(short_height, 48 + 16 + 10 + 10);
}

}  // namespace
}  // namespace velmora::testing
