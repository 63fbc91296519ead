// Views of the list view (a scrollable column realised near its viewport) and the list tile.
#include <QBoxLayout>
#include <QLayoutItem>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/logger.hpp"
#include "toolkit/rendering/views.hpp"

namespace velmora::toolkit::detail {

namespace {

// Whether Tab stops at the widget (Qt's own test, bar the platforms that skip all but
// text fields).
bool takes_tab_focus(const QWidget& widget) {
    // isVisibleTo() asks whether the widget would show along with its window, so a window not on
    // screen yet does not rule it out.
    return widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget.isVisibleTo(widget.window());
}

// The widgets under `root`, itself included, that Tab stops at, in the window's focus order.
std::vector<QWidget*> tab_stops(QWidget& root) {
    std::vector<QWidget*> stops;
    QWidget* const start = root.window();
    QWidget* widget = start;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // start.
    do {
        if ((widget == &root || root.isAncestorOf(widget)) && takes_tab_focus(*widget)) {
            stops.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != start);
    return stops;
}

Qt::FocusReason focus_reason(bool next) {
    return next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
}

// The widget of a slot's control, if this tile's view shows it.
QWidget* slot_widget(const ControlPtr& control, const View& tile) {
    const View* view = control ? View::of(*control) : nullptr;
    // The control may also be placed elsewhere, in which case its view has another parent and the
    // slot stays empty here.
    return view && view->parent() == &tile ? view->widget() : nullptr;
}

}  // namespace

ListViewView::ListViewView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new ListArea(host),
                {QSizePolicy::Preferred, QSizePolicy::Expanding}) {
    drawn()->setObjectName("list-view");
    // A scroll step realises just what is seen. The margin around it is left to the prefetch timer
    // on a later loop turn.
    drawn()->on_arrange([this] { arrange_when_asked(Reach::shown); });
    prefetch_.setSingleShot(true);
    prefetch_.setInterval(0);
    QObject::connect(&prefetch_, &QTimer::timeout, [this] { arrange_when_asked(Reach::near); });
    reaper_.setSingleShot(true);
    reaper_.setInterval(0);
    // Widgets are deleted on a later loop turn because the arrange that let them go can run inside
    // an event of one of them: Tab in an item may scroll the list and so retire that very item.
    QObject::connect(&reaper_, &QTimer::timeout, [this] {
        for (const auto& widget : leaving_) {
            delete widget.data();
        }
        leaving_.clear();
    });
    drawn()->on_focus_step([this](bool next) { return step_focus(next); });
}

QWidget* ListViewView::child_host() const {
    // Items are direct children of the viewport, which clips them; holder_of() relies on this to
    // find the item around a focused widget.
    return drawn()->viewport();
}

void ListViewView::apply() {
    const ListView& list = shown();
    std::vector<ControlPtr> items;
    items.reserve(list.controls().size());
    // Null items are dropped here because realised() dereferences the entries of items_ without a
    // test.
    std::copy_if(list.controls().begin(), list.controls().end(), std::back_inserter(items),
                 [](const ControlPtr& item) { return item != nullptr; });
    const int padding = to_pixels(list.padding());
    const int spacing = to_pixels(list.spacing());
    // While the same controls stand in the same order with the same spacing, the measured heights
    // survive a refresh; the realised ones are measured again below.
    if (items != items_ || padding != padding_ || spacing != spacing_) {
        items_ = std::move(items);
        padding_ = padding;
        spacing_ = spacing;
        extents_.reset(items_.size(), spacing_, padding_);
    }
    arrange(Reach::shown, sync_errors());
}

void ListViewView::arrange_when_asked(Reach reach) {
    // Outside a refresh nobody awaits the errors of the items realised here: log them.
    SyncErrors errors;
    arrange(reach, errors);
    if (!errors.empty()) {
        platform::logger().error("list view: {}", errors.joined());
    }
}

// Realises the items the estimate puts in reach, measures them, and repeats while a height turned
// out different, holding the scroll on its anchor item. Placing comes last, once the positions
// have settled. With Reach::shown the margin is left for the prefetch timer.
void ListViewView::arrange(Reach reach, SyncErrors& errors) {
    const QWidget& viewport = *drawn()->viewport();
    if (arranging_ || !viewport.isVisible()) {
        return;  // moving the scroll bar below calls back; a hidden list waits for its show
    }
    arranging_ = true;
    const int width = std::max(viewport.width() - 2 * padding_, 0);
    // Heights depend on the width, as wrapped text shows, so a new width voids them before a
    // position is read from them.
    if (width != measured_width_) {
        extents_.forget_heights();
        measured_width_ = width;
    }
    // Corrected heights above the viewport must not move what the user is looking at.
    std::int64_t scroll = drawn()->verticalScrollBar()->value();
    const std::size_t anchor = extents_.first_below(scroll);
    // With a scroll of 530 and the anchor's top at 500, `into` is 30; if measuring moves that top
    // to 620, the scroll becomes 650 and the item stays put on the screen.
    const std::int64_t into = anchor < extents_.count() ? scroll - extents_.top(anchor) : 0;
    // Near: half a viewport above and below, so that a wheel step seldom realises.
    const int margin = viewport.height() / 2;
    Span near{};
    // Each pass corrects the estimate; a few settle it even from a poor first guess.
    constexpr int passes = 8;
    for (int pass = 0; pass < passes; ++pass) {
        near = span(scroll - margin, scroll + viewport.height() + margin);
        // The second span says which items must get a view; elsewhere in `near` an item is kept if
        // it already has one.
        realise(near, reach == Reach::near ? near : span(scroll, scroll + viewport.height()),
                errors);
        if (!measure()) {
            break;
        }
        if (anchor < extents_.count()) {
            scroll = extents_.top(anchor) + into;
        }
        set_range(scroll);
        // Read back because set_range() clamps: near the end of the list the bar may not reach the
        // value asked for.
        scroll = drawn()->verticalScrollBar()->value();
    }
    // Needed after the loop too, since a first pass that moves nothing leaves it before the range
    // is set, while the viewport's height may have changed.
    set_range(scroll);
    place(drawn()->verticalScrollBar()->value());
    // A near pass does not start the timer, so an item that gets no view, such as a control listed
    // twice, cannot keep it running for ever.
    if (reach == Reach::shown && realised_.size() < near.last - near.first) {
        prefetch_.start();
    }
    // The items realised above asked for a layout of the viewport, and have just had one.
    QCoreApplication::removePostedEvents(drawn()->viewport(), QEvent::LayoutRequest);
    arranging_ = false;
}

// The range is half open. With items of 40, a gap of 10 and no padding, span(60, 150) starts at
// item 1, whose extent ends at 100, and stops before item 3, whose top is 150: items 1 and 2.
ListViewView::Span ListViewView::span(std::int64_t from, std::int64_t to) const {
    Span found{extents_.first_below(std::max<std::int64_t>(from, 0)), 0};
    found.last = found.first;
    while (found.last < items_.size() && extents_.top(found.last) < to) {
        ++found.last;
    }
    return found;
}

bool ListViewView::realised(std::size_t index) const {
    const View* view = View::of(*items_[index]);
    // A control shown by another parent has a view, but not one of this list.
    return view && view->parent() == this;
}

// Collects the items that must have a view and those in `near` that have one, in list order, and
// passes them to show_children with one callback to make a view and another to take in a leaving
// one. realised_ is rebuilt here, so pointers into it do not outlive this call.
void ListViewView::realise(Span near, Span shown, SyncErrors& errors) {
    std::vector<ControlPtr> wanted;
    std::vector<std::size_t> indices;
    for (std::size_t index = near.first; index < near.last; ++index) {
        if (shown.holds(index) || realised(index)) {
            wanted.push_back(items_[index]);
            indices.push_back(index);
        }
    }
    const auto views = show_children(
        wanted,
        [this, &errors](const ControlPtr& child, View* parent, QWidget* host) {
            return make_view(child, parent, page(), host, errors);
        },
        [this](View& leaving) { put_aside(leaving); });
    // A control listed twice shows once, so some items may have no view.
    realised_.clear();
    auto view = views.begin();
    for (const std::size_t index : indices) {
        // The views follow the order of `wanted`, so one iterator is enough. For items A, A, B
        // with views A, B, the second A meets B and is skipped, and B still finds its view.
        if (view != views.end() && (*view)->control_ptr() == items_[index]) {
            realised_.push_back({index, *view});
            ++view;
        }
    }
}

// Records the current size of each realised item and reports whether a height changed, which makes
// arrange() run another pass.
bool ListViewView::measure() {
    bool moved = false;
    for (const auto& [index, view] : realised_) {
        QWidget* widget = view->widget();
        if (!widget || widget->isHidden()) {
            // The call stands left of the `||` so that it still runs once `moved` is true; the
            // other way round, later items would go unrecorded.
            moved = extents_.set_hidden(index) || moved;
            continue;
        }
        // A QWidgetItem answers as it would inside a layout, with the widget's size limits and
        // policy taken into account.
        const QWidgetItem item(widget);
        const int height = item.hasHeightForWidth() ? item.heightForWidth(measured_width_)
                                                    : item.sizeHint().height();
        moved = extents_.set_height(index, height) || moved;
    }
    return moved;
}

// Called with arranging_ set, because changing the bar calls back into arrange(). A total of 1000
// in a viewport of 300 gives a range of 0 to 700; a list shorter than the viewport gives 0 to 0.
void ListViewView::set_range(std::int64_t scroll) {
    QScrollBar& bar = *drawn()->verticalScrollBar();
    const int page = drawn()->viewport()->height();
    const auto most = static_cast<int>(
        std::clamp<std::int64_t>(extents_.total() - page, 0, std::numeric_limits<int>::max()));
    // The range comes before the value, which the bar would otherwise clamp to the old range.
    bar.setRange(0, most);
    bar.setPageStep(page);
    bar.setValue(static_cast<int>(std::clamp<std::int64_t>(scroll, 0, most)));
}

void ListViewView::place(std::int64_t scroll) {
    int widest = 0;
    for (const auto& [index, view] : realised_) {
        QWidget* widget = view->widget();
        if (!widget || widget->isHidden()) {
            continue;
        }
        QWidgetItem item(widget);
        widest = std::max(widest, item.sizeHint().width());
        // Positions are relative to the viewport: an item with top 620 at a scroll of 600 lies at
        // y 20, and one partly scrolled off gets a negative y.
        item.setGeometry(QRect(padding_, static_cast<int>(extents_.top(index) - scroll),
                               measured_width_, static_cast<int>(extents_.height(index))));
    }
    // The hint's height is capped at 1048576 pixels, as the total is 64 bits wide and a QSize is
    // not. Its width covers the realised items, so it can change while scrolling.
    const auto tall = static_cast<int>(std::min<std::int64_t>(extents_.total(), 1 << 20));
    drawn()->set_hint(QSize(widest + 2 * padding_, tall));
}

// Takes the widget away from its view, which may then go while the widget waits, hidden, for the
// reaper to delete it.
void ListViewView::put_aside(View& leaving) {
    QWidget* widget = leaving.release_widget();
    if (!widget) {
        return;
    }
    // Hiding would hand the focus on to the next widget and scroll there; deleting drops it.
    if (QWidget* focused = widget->window()->focusWidget();
        focused && (focused == widget || widget->isAncestorOf(focused))) {
        focused->clearFocus();
    }
    widget->hide();
    leaving_.emplace_back(widget);
    if (!reaper_.isActive()) {
        reaper_.start();
    }
}

// Tries the stops inside the focused item, then the items after or before it, then the widgets
// outside the list; false leaves the move to Qt. Qt's own chain would not do, since it holds no
// items that are not realised, and widgets join it in the order they are made, not the order of
// the list.
bool ListViewView::step_focus(bool next) {
    QWidget* focused = drawn()->window()->focusWidget();
    if (arranging_ || !focused) {
        return false;
    }
    const Realised* holder = holder_of(*focused);
    if (!holder) {
        // From the list itself Tab enters its first item; Shift+Tab leaves it as Qt would.
        return next && focused == drawn() && focus_item_from(0, true);
    }
    // Copied because focus_item_from() may scroll, which rebuilds realised_ and leaves `holder`
    // dangling.
    const std::size_t index = holder->index;
    const auto stops = tab_stops(*holder->view->widget());
    if (const auto at = std::find(stops.begin(), stops.end(), focused); at != stops.end()) {
        if (next && at + 1 != stops.end()) {
            focus_and_show(**(at + 1), next);
            return true;
        }
        if (!next && at != stops.begin()) {
            focus_and_show(**(at - 1), next);
            return true;
        }
    }
    // The bounds are tested before the index is changed: index - 1 at 0 would wrap round to a huge
    // value.
    const bool moved = next ? index + 1 < items_.size() && focus_item_from(index + 1, true)
                            : index > 0 && focus_item_from(index - 1, false);
    if (moved) {
        return true;
    }
    QWidget* outside = stop_outside(next);
    if (outside) {
        outside->setFocus(focus_reason(next));
    }
    return outside != nullptr;
}

const ListViewView::Realised* ListViewView::holder_of(const QWidget& focused) const {
    const QWidget* item = &focused;
    // Climbs to the direct child of the viewport. Focus outside the list runs up to null, and the
    // search below then matches nothing.
    while (item && item->parentWidget() != drawn()->viewport()) {
        item = item->parentWidget();
    }
    const auto found = std::find_if(realised_.begin(), realised_.end(), [item](const Realised& r) {
        return item && r.view->widget() == item;
    });
    return found != realised_.end() ? &*found : nullptr;
}

// Looks for the nearest item with a tab stop, starting at `from` itself. An item without stops is
// still brought in, as its widgets must exist before they can be asked, so the list may scroll
// past several.
bool ListViewView::focus_item_from(std::size_t from, bool next) {
    for (std::size_t index = from; index < items_.size(); next ? ++index : --index) {
        if (QWidget* item = bring_in(index)) {
            if (const auto stops = tab_stops(*item); !stops.empty()) {
                // Going backwards enters an item at its last stop, so Shift+Tab retraces the path
                // of Tab.
                focus_and_show(next ? *stops.front() : *stops.back(), next);
                return true;
            }
        }
        // The index is unsigned, so the loop has to end before 0 is decremented.
        if (!next && index == 0) {
            break;
        }
    }
    return false;
}

QWidget* ListViewView::bring_in(std::size_t index) {
    // A second try when measuring the items scrolled to moved the one wanted out of view.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [at, view] : realised_) {
            if (at == index && view->widget()) {
                return view->widget();
            }
        }
        // Moving the bar runs arrange() within this call, so realised_ already holds the items of
        // the new position when the search starts again.
        scroll_to_show(extents_.top(index), extents_.top(index) + extents_.height(index));
    }
    return nullptr;
}

// Scrolls as little as will show the range. With a page of 300 at 100, a range of 380 to 450 moves
// to 150 and one of 50 to 90 moves to 50.
void ListViewView::scroll_to_show(std::int64_t top, std::int64_t bottom) {
    QScrollBar& bar = *drawn()->verticalScrollBar();
    const int page = drawn()->viewport()->height();
    std::int64_t value = bar.value();
    if (bottom - top > page) {
        // A range taller than the page is centred: 500 to 900 with a page of 300 gives 550.
        value = (top + bottom - page) / 2;
    } else if (bottom > value + page) {
        value = bottom - page;
    } else if (top < value) {
        value = top;
    }
    bar.setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, bar.maximum())));
}

void ListViewView::focus_and_show(QWidget& widget, bool next) {
    widget.setFocus(focus_reason(next));
    // As a scroll area shows the widget Tab moved to: whole, with a margin when it scrolls.
    constexpr int margin = 50;
    const int scroll = drawn()->verticalScrollBar()->value();
    const int top = widget.mapTo(drawn()->viewport(), QPoint(0, 0)).y();
    if (top < 0 || top + widget.height() > drawn()->viewport()->height()) {
        // Adding the scroll turns viewport coordinates into list ones: a widget 30 high at y -20
        // with a scroll of 400 asks for 330 to 460.
        scroll_to_show(std::int64_t{scroll} + top - margin,
                       std::int64_t{scroll} + top + widget.height() + margin);
    }
}

// Finds where Tab goes when the items offer nothing more, walking the focus ring from the list and
// passing over the widgets inside it.
QWidget* ListViewView::stop_outside(bool next) const {
    QWidget* area = drawn();
    // The list comes before its items in the focus order.
    if (!next && takes_tab_focus(*area)) {
        return area;
    }
    const auto step = [next](QWidget* widget) {
        return next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    };
    for (QWidget* widget = step(area); widget != area; widget = step(widget)) {
        if (!area->isAncestorOf(widget) && takes_tab_focus(*widget)) {
            return widget;
        }
    }
    // A full turn found no other stop, so Tab wraps round to the list itself; if that takes no
    // focus either, step_focus() reports false.
    return takes_tab_focus(*area) ? area : nullptr;
}

// line_ is installed on the tile's widget at once, while texts_ has no parent until apply() adds
// it to the line.
ListTileView::ListTileView(ControlPtr control, View* parent, PageKey page, QWidget* host)
    : TypedView(std::move(control), parent, page, new QWidget(host)),
      line_(new QHBoxLayout(widget())),
      texts_(new QVBoxLayout) {
    widget()->setObjectName("list-tile");
    line_->setContentsMargins(16, 8, 16, 8);
    line_->setSpacing(16);
    texts_->setContentsMargins(0, 0, 0, 0);
    texts_->setSpacing(2);
}

void ListTileView::apply() {
    const ListTile& tile = shown();
    // Has to come first: slot_widget() looks up the views that this call creates or keeps.
    show_children(tile.children());
    // The line is rebuilt from nothing on each apply, so a slot that was emptied or swapped leaves
    // no widget behind in it. texts_ is added again below and so must survive the emptying.
    empty_layout(*line_);
    std::vector<QWidget*> texts;
    for (const auto& slot : {tile.title(), tile.subtitle()}) {
        if (QWidget* widget = slot_widget(slot, *this)) {
            texts.push_back(widget);
        }
    }
    refill(*texts_, texts);
    if (QWidget* leading = slot_widget(tile.leading(), *this)) {
        line_->addWidget(leading, 0, Qt::AlignVCenter);
    }
    // The stretch of 1 gives the texts the spare width, which puts the trailing widget at the
    // right edge. The order of these additions is the order on the screen.
    line_->addLayout(texts_, 1);
    if (QWidget* trailing = slot_widget(tile.trailing(), *this)) {
        line_->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

}  // namespace velmora::toolkit::detail
