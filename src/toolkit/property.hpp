// Property<T>: one named property of a control (or of a page or button style).
// Reading gives the value last written; a write only records that the owner changed,
// the screen follows at the owner's next refresh.
#pragma once

#include <utility>

namespace velmora::toolkit {

// Whatever holds properties: told on every write so that a refresh can find what changed.
class Observable {
  public:
    virtual void property_changed() = 0;

  protected:
    Observable() = default;
    ~Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
};

template <class T>
class Property {
  public:
    explicit Property(Observable* owner, T initial = T{})
        : owner_(owner), value_(std::move(initial)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const T& operator()() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor)
    const T* operator->() const { return &value_; }

    Property& operator=(T value) {
        value_ = std::move(value);
        owner_->property_changed();
        return *this;
    }

    // In-place change (appending to a list of controls, say); counts as a write.
    T& edit() {
        owner_->property_changed();
        return value_;
    }

  private:
    Observable* owner_;
    T value_;
};

}  // namespace velmora::toolkit
