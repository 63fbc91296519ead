// Finding the owner of a written property among the watched owners, by address.
#include "toolkit/property.hpp"

#include <algorithm>
#include <iterator>
#include <map>

namespace velmora::toolkit {

namespace {

// Watched owners by their address; their extents do not overlap.
std::map<const char*, Observable*>& watched() {
    // Never destroyed: owners may unwatch during static destruction.
    static auto* owners = new std::map<const char*, Observable*>;
    return *owners;
}

}  // namespace

void Observable::watch_writes() {
    watched().emplace(address_of(this), this);
}

void Observable::unwatch_writes() {
    watched().erase(address_of(this));
}

void Observable::property_written(const void* address) {
    const auto& owners = watched();
    const auto after = owners.upper_bound(address_of(address));
    if (after == owners.begin()) {
        return;
    }
    Observable* owner = std::prev(after)->second;
    if (address_of(address) < address_of(owner) + owner->extent_) {
        owner->property_changed();
    }
}

}  // namespace velmora::toolkit
