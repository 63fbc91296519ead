// Serving refresh requests: one flush per event-loop turn syncs the changed controls they cover.
#include "toolkit/refresh_scheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>

#include "platform/logger.hpp"
#include "toolkit/page.hpp"

namespace velmora::toolkit::detail {

namespace {

std::size_t depth_of(const ControlView& view) {
    std::size_t depth = 0;
    for (const ControlView* up = view.parent(); up; up = up->parent()) {
        ++depth;
    }
    return depth;
}

}  // namespace

void RefreshScheduler::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    instance().entry(target_).awaiters.push_back(this);
    instance().schedule();
}

void RefreshScheduler::Awaiter::await_resume() const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

RefreshScheduler& RefreshScheduler::instance() {
    // Never destroyed: controls may outlive static destruction order.
    static auto* scheduler = new RefreshScheduler;
    return *scheduler;
}

void RefreshScheduler::request(Target target) {
    entry(target);
    schedule();
}

RefreshScheduler::Awaiter RefreshScheduler::refresh(Target target) {
    return Awaiter(target);
}

void RefreshScheduler::forget(const Control* control) {
    auto request = control_requests_.extract(control);
    if (request && !request.mapped().awaiters.empty()) {
        request.mapped().failure = std::make_exception_ptr(ControlGone());
        abandoned_.push_back(std::move(request.mapped()));
        schedule();
    }
}

void RefreshScheduler::forget_page(PageKey page) {
    auto request = page_requests_.extract(page);
    if (request && !request.mapped().awaiters.empty()) {
        request.mapped().failure = std::make_exception_ptr(PageGone());
        abandoned_.push_back(std::move(request.mapped()));
        schedule();
    }
}

RefreshScheduler::Request& RefreshScheduler::entry(Target target) {
    return target.control ? control_requests_[target.control] : page_requests_[target.page];
}

void RefreshScheduler::schedule() {
    auto* application = QCoreApplication::instance();
    if (!application || scheduled_on_ == application) {
        return;  // without a loop, the first refresh made with one serves the request
    }
    scheduled_on_ = application;
    QMetaObject::invokeMethod(
        application, [this] { flush(); }, Qt::QueuedConnection);
}

std::vector<RefreshScheduler::Request*> RefreshScheduler::covering(const ControlView& view,
                                                                   ControlRequests& controls,
                                                                   PageRequests& pages) {
    std::vector<Request*> found;
    if (auto page = pages.find(view.page()); page != pages.end()) {
        found.push_back(&page->second);
    }
    if (!controls.empty()) {
        for (const ControlView* holder = &view; holder; holder = holder->parent()) {
            if (auto request = controls.find(&holder->control()); request != controls.end()) {
                found.push_back(&request->second);
            }
        }
    }
    return found;
}

void RefreshScheduler::flush() {
    scheduled_on_ = nullptr;
    auto controls = std::move(control_requests_);
    auto pages = std::move(page_requests_);
    auto abandoned = std::move(abandoned_);
    control_requests_.clear();
    page_requests_.clear();
    abandoned_.clear();

    std::vector<std::pair<std::size_t, ControlView*>> candidates;
    candidates.reserve(changed_.size());
    for (ControlView* view : changed_) {
        candidates.emplace_back(depth_of(*view), view);
    }
    // Holders first, so a child dropped by its holder's sync is not synced for nothing.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [depth, view] : candidates) {
        if (!changed_.contains(view)) {
            continue;  // dropped or already synced in this flush
        }
        const auto requests = covering(*view, controls, pages);
        if (requests.empty()) {
            continue;
        }
        changed_.erase(view);
        SyncErrors errors;
        view->sync(errors);
        if (errors.empty()) {
            continue;
        }
        platform::logger().error("refresh: {}", errors.joined());
        for (Request* request : requests) {
            request->errors.add(errors);
        }
    }
    for (auto& [control, request] : controls) {
        finish(request);
    }
    for (auto& [page, request] : pages) {
        finish(request);
    }
    for (auto& request : abandoned) {
        finish(request);
    }
}

void RefreshScheduler::finish(Request& request) {
    if (!request.failure && !request.errors.empty()) {
        request.failure = std::make_exception_ptr(std::invalid_argument(request.errors.joined()));
    }
    for (Awaiter* awaiter : request.awaiters) {
        awaiter->failure_ = request.failure;
        awaiter->waiting_.resume();
    }
}

}  // namespace velmora::toolkit::detail
