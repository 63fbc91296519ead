// The operating system's shared-library loader: the one place that differs between
// POSIX (dlopen) and Windows (LoadLibrary).
#pragma once

#include <filesystem>
#include <string>

namespace velmora::modules {

// Loads a shared library for the life of the process (never unloaded) and returns the
// address of one of its exported symbols; throws std::runtime_error with the loader's text.
void* load_library_symbol(const std::filesystem::path& library, const std::string& symbol);

// Maps a shared library and its dependencies ahead of use (never unloaded); a failure is
// left for the real load to report.
void preload_library(const std::filesystem::path& library) noexcept;

// The file of the shared library (or executable) that holds this function's code.
std::filesystem::path this_library_file();

// The running executable's own file.
std::filesystem::path executable_file();

}  // namespace velmora::modules
