// Controls: refresh requests, change marks, the controls each one holds.
#include "toolkit/control.hpp"

#include "toolkit/controls.hpp"
#include "toolkit/refresh_scheduler.hpp"

namespace velmora::toolkit {

namespace {

using detail::RefreshScheduler;

// Drops null slots and keeps the order, so an index does not identify a slot: a tile with only a
// title and a trailing control yields two entries.
std::vector<ControlPtr> present(std::initializer_list<ControlPtr> controls) {
    std::vector<ControlPtr> held;
    for (const auto& control : controls) {
        if (control) {
            held.push_back(control);
        }
    }
    return held;
}

}  // namespace

// Refresh targets carry a raw pointer to the control, so the scheduler has to drop it before the
// address goes stale.
Control::~Control() {
    RefreshScheduler::instance().forget(this);
}

QCoro::Task<> Control::update() {
    RefreshScheduler::Target target{.control = this};
    co_await RefreshScheduler::instance().refresh(target);
}

void Control::update_in_background() {
    RefreshScheduler::instance().request(RefreshScheduler::Target{.control = this});
}

void Control::property_changed() {
    if (auto* view = detail::ControlView::of(*this)) {
        RefreshScheduler::instance().mark_changed(view);
    }
}

std::vector<ControlPtr> Container::children() const {
    return present({content()});
}

std::vector<ControlPtr> Card::children() const {
    return present({content()});
}

std::vector<ControlPtr> ListTile::children() const {
    return present({leading(), title(), subtitle(), trailing()});
}

std::vector<ControlPtr> Tab::children() const {
    return present({content()});
}

std::vector<ControlPtr> TabStrip::children() const {
    // The range constructor converts each shared_ptr<Tab> to a ControlPtr.
    return {tabs().begin(), tabs().end()};
}

ButtonStyle::ButtonStyle() {
    watch_writes();  // a style write always reaches the buttons holding it
}

ButtonStyle::~ButtonStyle() {
    unwatch_writes();
}

void ButtonStyle::property_changed() {
    // Expired holders go first, so each lock() below yields a live control. The pointers are weak
    // so that a style does not prolong its buttons' lives.
    std::erase_if(holders_, [](const std::weak_ptr<Control>& holder) { return holder.expired(); });
    for (const auto& holder : holders_) {
        holder.lock()->property_changed();
    }
}

}  // namespace velmora::toolkit
