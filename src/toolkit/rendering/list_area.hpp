// The scroll area of a list view: its items are placed by the view, which it tells when
// the viewport scrolls, resizes or an item asks for a new layout, and which it asks first
// where Tab moves the focus from inside it.
#pragma once

#include <QAbstractScrollArea>
#include <functional>

namespace velmora::toolkit::detail {

class ListArea : public QAbstractScrollArea {
  public:
    explicit ListArea(QWidget* parent);
    void on_arrange(std::function<void()> arrange) { arrange_ = std::move(arrange); }
    // `step(next)` moves the focus itself and says so, or leaves the move to Qt.
    void on_focus_step(std::function<bool(bool next)> step) { focus_step_ = std::move(step); }
    void set_hint(QSize hint);
    QSize sizeHint() const override { return hint_; }

  protected:
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void arrange();

    std::function<void()> arrange_;
    std::function<bool(bool next)> focus_step_;
    QSize hint_;
};

}  // namespace velmora::toolkit::detail
