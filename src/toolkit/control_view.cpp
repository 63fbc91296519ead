// The tree's side of a view: the link from a control to its rendering.
#include "toolkit/control_view.hpp"

#include <algorithm>
#include <unordered_map>

#include "toolkit/controls.hpp"
#include "toolkit/refresh_scheduler.hpp"

namespace velmora::toolkit::detail {

namespace {

std::unordered_map<const Control*, ControlView*>& realised() {
    // Never destroyed: views may go during static destruction.
    static auto* views = new std::unordered_map<const Control*, ControlView*>;
    return *views;
}

}  // namespace

void SyncErrors::add(const SyncErrors& others) {
    messages_.insert(messages_.end(), others.messages_.begin(), others.messages_.end());
}

std::string SyncErrors::joined() const {
    std::string text;
    for (const auto& message : messages_) {
        text += text.empty() ? message : "; " + message;
    }
    return text;
}

ControlView::ControlView(ControlPtr control, ControlView* parent, PageKey page)
    : control_(std::move(control)), parent_(parent), page_(page) {
    realised()[control_.get()] = this;
    control_->watch_writes();
}

ControlView::~ControlView() {
    RefreshScheduler::instance().forget(this);
    control_->unwatch_writes();
    realised().erase(control_.get());
}

ControlView* ControlView::of(const Control& control) {
    const auto& views = realised();
    const auto found = views.find(&control);
    return found == views.end() ? nullptr : found->second;
}

void ControlView::hold_style(ButtonStyle& style) {
    auto& holders = style.holders_;
    std::erase_if(holders, [](const std::weak_ptr<Control>& holder) { return holder.expired(); });
    const bool known = std::any_of(holders.begin(), holders.end(), [this](const auto& holder) {
        return holder.lock() == control_;
    });
    if (!known) {
        holders.push_back(control_);
    }
}

}  // namespace velmora::toolkit::detail
