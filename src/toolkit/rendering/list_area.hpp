// The scroll area of a list view: its items are placed by the view, which it tells when
// the viewport scrolls, resizes or an item asks for a new layout.
#pragma once

#include <QAbstractScrollArea>
#include <functional>

namespace velmora::toolkit::detail {

class ListArea : public QAbstractScrollArea {
  public:
    explicit ListArea(QWidget* parent);
    void on_arrange(std::function<void()> arrange) { arrange_ = std::move(arrange); }
    void set_hint(QSize hint);
    QSize sizeHint() const override { return hint_; }

  protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void arrange();

    std::function<void()> arrange_;
    QSize hint_;
};

}  // namespace velmora::toolkit::detail
