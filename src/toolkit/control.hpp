// The retained control tree: a control is plain configuration (its properties); its
// rendering follows it only when the control, a control holding it, or the page is
// refreshed.
#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "toolkit/property.hpp"

namespace velmora::toolkit {

class Control;
using ControlPtr = std::shared_ptr<Control>;

namespace detail {
class ControlView;
}  // namespace detail

// What a refresh of a control destroyed before the refresh came throws.
class ControlGone : public std::runtime_error {
  public:
    ControlGone() : std::runtime_error("the control was destroyed before its refresh") {}
};

// The control that raised an event; for a checkbox its `value` already holds the new state.
struct ControlEvent {
    ControlPtr control;

    template <class T>
    std::shared_ptr<T> control_as() const;
};

// Handlers are asynchronous; the dispatch starts them on the event loop and logs a
// failure that leaves them.
using EventHandler = std::function<QCoro::Task<>(ControlEvent)>;

class Control : public Observable {
  public:
    virtual ~Control();

    Property<bool> visible{this, true};  // false: neither drawn nor used, with its content
    Property<bool> expand{this, false};  // take the free space of the parent along its axis
    Property<std::optional<double>> width{this};
    Property<std::optional<double>> height{this};

    // Refresh: this control's property writes, and those of every control it holds, reach
    // the screen at the next flush (one per event-loop turn); awaiting ends after it.
    QCoro::Task<> update();
    // The same refresh started in the background and awaited by nobody. Coalesced: a
    // burst of them costs one repaint.
    void update_in_background();

    // The controls this one holds, in drawing order.
    virtual std::vector<ControlPtr> children() const = 0;

    void property_changed() override;

  protected:
    Control() = default;
};

// Typed access to a control read back from the tree (a card's content, a tile's trailing).
template <class T>
std::shared_ptr<T> control_cast(const ControlPtr& control) {
    auto typed = std::dynamic_pointer_cast<T>(control);
    if (!typed) {
        throw std::logic_error(std::string("control is not a ") + typeid(T).name());
    }
    return typed;
}

template <class T>
std::shared_ptr<T> ControlEvent::control_as() const {
    return control_cast<T>(control);
}

}  // namespace velmora::toolkit
