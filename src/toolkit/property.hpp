// Property<T>: one named property of a control (or of a page or button style).
// Reading gives the value last written; a write only records that the owner changed,
// the screen follows at the owner's next refresh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace velmora::toolkit {

// Whatever holds properties: told of writes so that a refresh can find what changed. Only
// a watched owner (a realised control, a button style) is told: a property keeps no link
// to its owner, and a write finds a watched owner by the property's address.
class Observable {
  public:
    virtual void property_changed() = 0;

    // Tells property_changed of every later write to this object's properties, until
    // unwatched (or gone: the destructor of a watched object must unwatch it).
    void watch_writes();
    void unwatch_writes();

    // The watched owner holding the property at `address` is told of the write.
    static void property_written(const void* address);

  protected:
    Observable() = default;
    virtual ~Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

  private:
    template <class T>
    friend class Property;

    // Widens extent_ to cover a property of this object. Inline: every control's
    // construction calls it once per property.
    void hold_property(const void* address, std::size_t size) {
        const auto end = static_cast<std::uint32_t>(address_of(address) + size - address_of(this));
        extent_ = std::max(extent_, end);
    }

    static const char* address_of(const void* object) { return static_cast<const char*>(object); }

    std::uint32_t extent_ = 0;  // bytes from this object to the end of its last property
};

template <class T>
class Property {
  public:
    explicit Property(Observable* owner, T initial = T{}) : value_(std::move(initial)) {
        owner->hold_property(this, sizeof(*this));
    }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const T& operator()() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor)
    const T* operator->() const { return &value_; }

    Property& operator=(T value) {
        value_ = std::move(value);
        Observable::property_written(this);
        return *this;
    }

    // In-place change (appending to a list of controls, say); counts as a write.
    T& edit() {
        Observable::property_written(this);
        return value_;
    }

  private:
    T value_;
};

}  // namespace velmora::toolkit
