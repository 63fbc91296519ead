// The row layout: one line with expanding items, or wrapped lines.
#include "toolkit/rendering/row_layout.hpp"

#include <QWidget>
#include <algorithm>
#include <numeric>

#include "toolkit/rendering/widgets.hpp"

namespace velmora::toolkit::detail {

namespace {
// Between wrapped lines; the row's spacing separates items on a line only.
constexpr int line_gap = 10;

// The items' widths when none is wider than `cap`, or less than its minimum.
std::vector<int> capped(const std::vector<int>& hints, const std::vector<int>& minimums, int cap) {
    // The minimum wins over the cap: with a cap of 50, a hint of 80 and a minimum of 60 give 60.
    // One index reads both lists, so they need the same length.
    std::vector<int> widths(hints.size());
    for (std::size_t index = 0; index < hints.size(); ++index) {
        widths[index] = std::max(minimums[index], std::min(hints[index], cap));
    }
    return widths;
}

int sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

}  // namespace

std::vector<int> fitted_widths(const std::vector<int>& hints, const std::vector<int>& minimums,
                               int available) {
    if (hints.empty() || sum(hints) <= available) {
        return hints;
    }
    // The widest cap at which the line fits; a wider one would not.
    int low = 0;
    int high = *std::max_element(hints.begin(), hints.end());
    while (low < high) {
        // Rounds up so that low moves: with low 4 and high 5 the middle is 5, while rounding down
        // would give 4 for ever. If even the minimums are too wide together, low ends at 0 and the
        // line overflows.
        const int middle = low + (high - low + 1) / 2;
        if (sum(capped(hints, minimums, middle)) <= available) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    std::vector<int> widths = capped(hints, minimums, low);
    // The pixels left over go one each to items held at the cap.
    int left_over = available - sum(widths);
    // Hints 50, 200 and 300 with zero minimums in 401 give a cap of 175 and a sum of 400, so the
    // second item gets the spare pixel: 50, 176, 175. When the minimums overflow, left_over is
    // negative and nothing is handed out.
    for (std::size_t index = 0; index < widths.size() && left_over > 0; ++index) {
        if (widths[index] == low && hints[index] > low) {
            ++widths[index];
            --left_over;
        }
    }
    return widths;
}

RowLayout::~RowLayout() {
    // Has to happen in this body: afterwards items_ is gone, and virtual calls from the QLayout
    // destructor no longer reach this class.
    empty_layout(*this);
}

void RowLayout::set_gap(int gap) {
    if (gap_ != gap) {
        gap_ = gap;
        // The gap is part of the size hints, so a change must make Qt ask for them again; an equal
        // value causes no new layout.
        invalidate();
    }
}

void RowLayout::set_wrap(bool wrap) {
    if (wrap_ != wrap) {
        wrap_ = wrap;
        invalidate();
    }
}

QLayoutItem* RowLayout::takeAt(int index) {
    // The caller owns the item taken. Null for an index out of range lets callers loop on
    // takeAt(0) until the layout is empty.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QLayoutItem*> RowLayout::shown_items() const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        // A hidden widget's item counts as empty, so it takes up neither width nor a gap.
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    return shown;
}

// The hint is that of a single line even when wrapping is on: widths 40, 60 and 50 with a gap of
// 10 give 170. The clamp keeps an empty row from counting minus one gap.
QSize RowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    const auto shown = shown_items();
    for (const QLayoutItem* item : shown) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    width += gap_ * std::max<int>(0, static_cast<int>(shown.size()) - 1);
    return {width, height};
}

QSize RowLayout::minimumSize() const {
    int width = 0;
    int height = 0;
    const auto shown = shown_items();
    for (const QLayoutItem* item : shown) {
        const QSize least = item->minimumSize();
        // A wrapped row can shrink to its widest item, as each item may have a line of its own; a
        // single line needs all the minimums side by side. The extra height of wrapped lines is
        // told by heightForWidth instead.
        width = wrap_ ? std::max(width, least.width()) : width + least.width();
        height = std::max(height, least.height());
    }
    if (!wrap_) {
        width += gap_ * std::max<int>(0, static_cast<int>(shown.size()) - 1);
    }
    return {width, height};
}

int RowLayout::heightForWidth(int width) const {
    // A dry run of the same code that places the items, so the measured height follows the same
    // line breaks.
    return arrange(QRect(0, 0, width, 0), false).height;
}

int RowLayout::width_for(int available) const {
    return arrange(QRect(0, 0, available, 0), false).width;
}

void RowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

RowLayout::Extent RowLayout::arrange(const QRect& rect, bool place) const {
    return wrap_ ? arrange_wrapped(rect, place) : arrange_line(rect, place);
}

RowLayout::Extent RowLayout::arrange_line(const QRect& rect, bool place) const {
    const auto shown = shown_items();
    const QSize hint = sizeHint();
    std::vector<int> hints;
    std::vector<int> minimums;
    int expanding = 0;
    for (const QLayoutItem* item : shown) {
        hints.push_back(item->sizeHint().width());
        // Held to the hint because fitted_widths returns the hints untouched when they fit, and
        // its search counts on the widest cap giving just the hints.
        minimums.push_back(std::min(item->minimumSize().width(), hints.back()));
        expanding += (item->expandingDirections() & Qt::Horizontal) ? 1 : 0;
    }
    const int gaps = gap_ * std::max<int>(0, static_cast<int>(shown.size()) - 1);
    std::vector<int> widths = fitted_widths(hints, minimums, rect.width() - gaps);
    // Above zero only when all hints fit; a shortened line has used up its width. Without
    // expanding items this space stays empty at the right.
    const int free = std::max(0, rect.width() - gaps - sum(widths));
    const int line_height = std::max(hint.height(), rect.height());
    int x = rect.x();
    int given = 0;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        QLayoutItem* item = shown[index];
        int width = widths[static_cast<std::size_t>(index)];
        // With 100 free pixels and three expanding items the shares are 33, 33 and 34, so the line
        // ends exactly at the right edge.
        if (expanding > 0 && (item->expandingDirections() & Qt::Horizontal)) {
            // The last expanding item takes the rounding remainder.
            width += ++given == expanding ? free - (free / expanding) * (expanding - 1)
                                          : free / expanding;
        }
        if (place) {
            const int height = item->sizeHint().height();
            const int y = rect.y() + (line_height - height) / 2;
            item->setGeometry(QRect(x, y, width, height));
        }
        x += width + gap_;
    }
    // Reports the hinted width, not the stretched one, so width_for does not grow with the space
    // that expanding items would fill.
    return {std::min(hint.width(), rect.width()), hint.height()};
}

RowLayout::Extent RowLayout::arrange_wrapped(const QRect& rect, bool place) const {
    const auto shown = shown_items();
    Extent extent;
    int line_start = 0;
    int y = rect.y();
    while (line_start < shown.size()) {
        // Gather one line: at least one item, then as many as fit.
        int line_end = line_start;
        int line_width = 0;
        int line_height = 0;
        while (line_end < shown.size()) {
            // An item wider than the row is cut to the row's width; expanding items get no extra
            // width here.
            const int width = std::min(shown[line_end]->sizeHint().width(), rect.width());
            const int needed = line_width + (line_end > line_start ? gap_ : 0) + width;
            // In a width of 100 with a gap of 10, items of 40, 50 and 30 break after the second:
            // 40 + 10 + 50 is exactly 100 and still fits. The first item of a line is never
            // refused, or the outer loop would not advance.
            if (line_end > line_start && needed > rect.width()) {
                break;
            }
            line_width = needed;
            line_height = std::max(line_height, shown[line_end]->sizeHint().height());
            ++line_end;
        }
        if (place) {
            int x = rect.x();
            for (int i = line_start; i < line_end; ++i) {
                const int width = std::min(shown[i]->sizeHint().width(), rect.width());
                const int height = shown[i]->hasHeightForWidth() ? shown[i]->heightForWidth(width)
                                                                 : shown[i]->sizeHint().height();
                shown[i]->setGeometry(QRect(x, y + (line_height - height) / 2, width, height));
                x += width + gap_;
            }
        }
        extent.width = std::max(extent.width, line_width);
        y += line_height + (line_end < shown.size() ? line_gap : 0);
        line_start = line_end;
    }
    extent.height = y - rect.y();
    return extent;
}

}  // namespace velmora::toolkit::detail
