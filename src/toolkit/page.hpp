// The page of one window: its settings and the controls added to it.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/control.hpp"

class QWidget;

namespace velmora::toolkit {

namespace detail {
class PageView;
}  // namespace detail

class Page;

// What reaching a page whose window is gone throws: work tied to the window ends there.
class PageGone : public std::runtime_error {
  public:
    PageGone() : std::runtime_error("the window is gone") {}
};

// A weak reference to a page: it reads as null once the page is gone, and reaching through
// it then throws PageGone. Work that outlives an await holds the page this way.
class PageRef {
  public:
    PageRef() = default;

    explicit operator bool() const { return !page_.expired(); }
    // The page, or null once it is gone.
    Page* get() const { return page_.lock().get(); }
    Page& operator*() const;
    Page* operator->() const { return &**this; }
    void throw_if_gone() const;

  private:
    friend class Page;
    explicit PageRef(std::weak_ptr<Page> page) : page_(std::move(page)) {}

    std::weak_ptr<Page> page_;
};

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

    // A reference that gives way when this page goes.
    PageRef ref() const { return PageRef(alive_); }

    // The Qt Widgets window, for the runner and for tests that grab or click it; null for
    // a page drawn otherwise (velmora_toolkit).
    QWidget* window() const;

    void property_changed() override;

  private:
    // Owns nothing: its references expire first thing when the page goes.
    std::shared_ptr<Page> alive_;
    std::vector<ControlPtr> controls_;
    std::unique_ptr<detail::PageView> view_;
};

}  // namespace velmora::toolkit
