#include "app/module_location.hpp"

namespace velmora::app {

namespace {

// Written once while the module loads, before any App exists; read afterwards.
std::filesystem::path& recorded_module_file() {
    static std::filesystem::path file;
    return file;
}

}  // namespace

void record_module_file(const std::filesystem::path& file) {
    recorded_module_file() = file;
}

std::filesystem::path module_file() {
    const auto& file = recorded_module_file();
    return file.empty() ? std::filesystem::current_path() / "main" : file;
}

}  // namespace velmora::app
