// The page of one window: its settings and the controls added to it.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/control.hpp"

class QWidget;

namespace velmora::toolkit {

class Page : public Observable {
  public:
    Page();  // makes the window, not yet shown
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

    // The window itself, for the runner and for tests that grab or click it.
    QWidget* window() const;

    void property_changed() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::toolkit
