// A horizontal layout that either keeps one line (extra width to expanding items) or
// wraps items that do not fit onto further lines.
#pragma once

#include <QLayout>
#include <QList>
#include <vector>

namespace velmora::toolkit::detail {

// The widths of one line's items in `available` width. The items keep their hinted
// widths where these fit; otherwise the widest give way first, none below its minimum, so
// that a short text beside a long one stays whole.
std::vector<int> fitted_widths(const std::vector<int>& hints, const std::vector<int>& minimums,
                               int available);

class RowLayout : public QLayout {
  public:
    explicit RowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~RowLayout() override;

    void set_gap(int gap);
    void set_wrap(bool wrap);
    // Widest line when laid out in `available` width.
    int width_for(int available) const;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Extent {
        int width = 0;
        int height = 0;
    };
    // Lays the items out in `rect`, moving them only when `place` is set.
    Extent arrange(const QRect& rect, bool place) const;
    Extent arrange_line(const QRect& rect, bool place) const;
    Extent arrange_wrapped(const QRect& rect, bool place) const;
    QList<QLayoutItem*> shown_items() const;

    QList<QLayoutItem*> items_;
    int gap_ = 10;
    bool wrap_ = false;
};

}  // namespace velmora::toolkit::detail
