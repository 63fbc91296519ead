// The page of one window: its settings and the controls added to it.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.hpp"

class QWidget;

namespace velmora::toolkit {

namespace detail {
class PageView;
}  // namespace detail

class Page : public Observable {
  public:
    // A page drawn with Qt Widgets: makes the window, not yet shown (velmora_toolkit).
    Page();
    // A page drawn by another rendering.
    explicit Page(std::unique_ptr<detail::PageView> view);
    virtual ~Page();

    Property<std::string> title{this};
    Property<int> window_width{this, 800};  // reading gives the value last set
    Property<int> window_height{this, 600};
    Property<bool> window_resizable{this, true};
    Property<bool> window_maximizable{this, true};

    QCoro::Task<> window_center();
    QCoro::Task<> add(ControlPtr control);
    // Brings every pending property write of the page and its controls to the screen.
    QCoro::Task<> update();

    const std::vector<ControlPtr>& controls() const;

    // The Qt Widgets window, for the runner and for tests that grab or click it; null for
    // a page drawn otherwise (velmora_toolkit).
    QWidget* window() const;

    void property_changed() override;

  private:
    std::vector<ControlPtr> controls_;
    std::unique_ptr<detail::PageView> view_;
};

}  // namespace velmora::toolkit
