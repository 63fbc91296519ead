// The page: its settings and controls, handed to its rendering.
#include "toolkit/page.hpp"

#include <stdexcept>

#include "toolkit/control_view.hpp"
#include "toolkit/refresh_scheduler.hpp"

namespace velmora::toolkit {

using detail::RefreshScheduler;

Page& PageRef::operator*() const {
    Page* page = get();
    if (!page) {
        throw PageGone();
    }
    return *page;
}

void PageRef::throw_if_gone() const {
    if (page_.expired()) {
        throw PageGone();
    }
}

Page::Page(std::unique_ptr<detail::PageView> view)
    : alive_(this, [](Page*) {}), view_(std::move(view)) {}

Page::~Page() {
    // What points at the page gives way before its window and controls go, and a refresh
    // still awaited for it ends with PageGone.
    alive_.reset();
    RefreshScheduler::instance().forget_page(view_.get());
    view_.reset();
}

const std::vector<ControlPtr>& Page::controls() const {
    return controls_;
}

void Page::property_changed() {
    // Window settings reach the window at the next centring, add or page refresh.
}

QCoro::Task<> Page::window_center() {
    view_->apply_settings(*this);
    view_->center();
    co_return;
}

QCoro::Task<> Page::add(ControlPtr control) {
    if (!control) {
        throw std::invalid_argument("page: cannot add a null control");
    }
    view_->apply_settings(*this);
    controls_.push_back(control);
    detail::SyncErrors errors;
    view_->add(control, errors);
    if (!errors.empty()) {
        throw std::invalid_argument(errors.joined());
    }
    co_return;
}

QCoro::Task<> Page::update() {
    view_->apply_settings(*this);
    RefreshScheduler::Target target{.page = view_.get()};
    co_await RefreshScheduler::instance().refresh(target);
}

}  // namespace velmora::toolkit
