/*
 * Turns item heights, measured or guessed, into positions in a column. One prefix sum holds the
 * room of the measured items and another counts the rest, so a position is the first sum plus that
 * count times the estimate. A change of the mean therefore moves the unmeasured items without
 * touching either tree. Heights change through store(), which keeps the sums in step with them.
 */
#include "toolkit/rendering/list_extents.hpp"

namespace velmora::toolkit::detail {

void ListExtents::PrefixSums::reset(std::size_t count, std::int64_t each) {
    // A node sums the items of its lowest bit's span: built in one pass, not by adds.
    tree_.resize(count + 1);
    tree_[0] = 0;
    for (std::size_t node = 1; node <= count; ++node) {
        // The expression isolates the lowest set bit: node 6 (binary 110) gives 2 and covers items
        // 4 and 5.
        tree_[node] = each * static_cast<std::int64_t>(node & (~node + 1));
    }
}

// Climbs through the nodes that cover the item: with 8 items, index 2 updates nodes 3, 4 and 8.
void ListExtents::PrefixSums::add(std::size_t index, std::int64_t delta) {
    for (std::size_t node = index + 1; node < tree_.size(); node += node & (~node + 1)) {
        tree_[node] += delta;
    }
}

// The item at `index` is not included: before(6) adds node 6 (items 4 and 5) and node 4 (items 0
// to 3).
std::int64_t ListExtents::PrefixSums::before(std::size_t index) const {
    std::int64_t sum = 0;
    for (std::size_t node = index; node > 0; node -= node & (~node + 1)) {
        sum += tree_[node];
    }
    return sum;
}

void ListExtents::reset(std::size_t count, int gap, int padding) {
    // The old mean is saved before the sums are cleared, so a list measured anew starts from it
    // and not from 100.
    if (measured_shown_ > 0) {
        fallback_ = static_cast<int>(estimate());
    }
    heights_.assign(count, unknown);
    measured_room_.reset(count, 0);
    unmeasured_.reset(count, 1);
    measured_sum_ = 0;
    measured_shown_ = 0;
    gap_ = gap;
    padding_ = padding;
}

void ListExtents::forget_heights() {
    reset(heights_.size(), gap_, padding_);
}

bool ListExtents::set_height(std::size_t index, int height) {
    if (heights_[index] == height) {
        return false;
    }
    // Negative values are the markers for unknown and hidden, so a negative height is stored as 0.
    store(index, height < 0 ? 0 : height);
    return true;
}

bool ListExtents::set_hidden(std::size_t index) {
    if (heights_[index] == hidden) {
        return false;
    }
    store(index, hidden);
    return true;
}

void ListExtents::store(std::size_t index, int height) {
    const int previous = heights_[index];
    if (previous == unknown) {
        unmeasured_.add(index, -1);
    } else {
        // The old extent goes out before the new one comes in: with a gap of 8, a change from 40
        // to 60 takes off 48 and adds 68.
        measured_room_.add(index, -extent(previous));
        if (previous != hidden) {
            measured_sum_ -= previous;
            --measured_shown_;
        }
    }
    heights_[index] = height;
    measured_room_.add(index, extent(height));
    if (height != hidden) {
        measured_sum_ += height;
        ++measured_shown_;
    }
}

std::int64_t ListExtents::estimate() const {
    return measured_shown_ > 0 ? measured_sum_ / measured_shown_ : fallback_;
}

std::int64_t ListExtents::extent(int height) const {
    return height == hidden ? 0 : height + gap_;
}

std::int64_t ListExtents::top(std::size_t index) const {
    // With padding 10, gap 5, item 0 measured at 30, item 1 hidden and item 2 unmeasured, top(3)
    // is 10 + 35 + 1 * (30 + 5) = 80.
    return padding_ + measured_room_.before(index) +
           unmeasured_.before(index) * (estimate() + gap_);
}

std::int64_t ListExtents::height(std::size_t index) const {
    const int stored = heights_[index];
    if (stored == unknown) {
        return estimate();
    }
    return stored == hidden ? 0 : stored;
}

std::int64_t ListExtents::total() const {
    const std::size_t count = heights_.size();
    const std::int64_t shown = measured_shown_ + unmeasured_.before(count);
    // No gap after the last item.
    return top(count) + padding_ - (shown > 0 ? gap_ : 0);
}

std::size_t ListExtents::first_below(std::int64_t y) const {
    // The first end (top plus extent) past y; ends grow with the index.
    std::size_t low = 0;
    std::size_t high = heights_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // An item that ends exactly at y is passed over, and so is a hidden one, whose end equals
        // its top. top() accepts the index one past the last item.
        if (top(middle + 1) > y) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace velmora::toolkit::detail
