// Where each item of a long column lies when only some of the items have been measured:
// an item not measured yet counts at the mean height of those that have been.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::toolkit::detail {

class ListExtents {
  public:
    // Items are unmeasured, shown, with `gap` between shown items and `padding` around all.
    void reset(std::size_t count, int gap, int padding);
    std::size_t count() const { return heights_.size(); }

    // Records an item's height; a hidden item takes no room and no gap. Returns whether
    // anything moved.
    bool set_height(std::size_t index, int height);
    bool set_hidden(std::size_t index);
    // Every item back to estimated (the width they were measured at changed).
    void forget_heights();

    bool measured(std::size_t index) const { return heights_[index] != unknown; }
    std::int64_t top(std::size_t index) const;
    std::int64_t height(std::size_t index) const;
    std::int64_t total() const;
    // The first item whose extent (its height and the gap after it) reaches below `y`;
    // count() when none does.
    std::size_t first_below(std::int64_t y) const;

  private:
    static constexpr int unknown = -1;
    static constexpr int hidden = -2;

    // Sums over a prefix of the items, updated in place (a Fenwick tree).
    class PrefixSums {
      public:
        // Every item starts at `each`.
        void reset(std::size_t count, std::int64_t each);
        void add(std::size_t index, std::int64_t delta);
        std::int64_t before(std::size_t index) const;

      private:
        std::vector<std::int64_t> tree_;
    };

    std::int64_t estimate() const;
    // The item's own room plus the gap after it.
    std::int64_t extent(int height) const;
    void store(std::size_t index, int height);

    std::vector<int> heights_;
    PrefixSums measured_room_;  // extents of the measured items
    PrefixSums unmeasured_;     // one per item not measured
    std::int64_t measured_sum_ = 0;
    std::int64_t measured_shown_ = 0;
    int fallback_ = 100;  // the estimate before any item was measured
    int gap_ = 0;
    int padding_ = 0;
};

}  // namespace velmora::toolkit::detail
