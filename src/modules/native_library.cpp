/*
 * Wraps the loader calls of Windows and of POSIX in two parallel branches, of which one is
 * compiled. A symbol lookup opens the library and then resolves the name in it, and a failure of
 * either step goes through fail, which throws. The preload opens with the same flags as the
 * lookup, so a later lookup of the same file finds it already mapped. The path queries throw when
 * the system gives no answer.
 */
#include "native_library.hpp"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velmora::modules {

namespace {

[[noreturn]] void fail(const std::filesystem::path& library, const std::string& what) {
    throw std::runtime_error("cannot load " + library.string() + ": " + what);
}

}  // namespace

#ifdef _WIN32

void* load_library_symbol(const std::filesystem::path& library, const std::string& symbol) {
    // The library's own folder first for its dependencies, as CPython loads extensions.
    HMODULE handle =
        LoadLibraryExW(library.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (handle == nullptr) {
        fail(library, "error " + std::to_string(GetLastError()));
    }
    FARPROC address = GetProcAddress(handle, symbol.c_str());
    if (address == nullptr) {
        fail(library, "no symbol " + symbol);
    }
    return reinterpret_cast<void*>(address);
}

void preload_library(const std::filesystem::path& library) noexcept {
    LoadLibraryExW(library.c_str(), nullptr,
                   LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
}

namespace {

std::filesystem::path module_file_name(HMODULE handle) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(handle, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw std::runtime_error("cannot read a module file name");
        }
        // A length equal to the buffer size means the path was cut off: a 300-character path fills
        // the first 260, so the buffer doubles to 520 and the next call returns 300.
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace

std::filesystem::path this_library_file() {
    HMODULE handle = nullptr;
    // Looks the library up by an address inside it; the reference count stays unchanged, so there
    // is no handle to release.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&this_library_file), &handle)) {
        throw std::runtime_error("cannot find the library of this code");
    }
    return module_file_name(handle);
}

std::filesystem::path executable_file() {
    // A null handle stands for the file that started the process.
    return module_file_name(nullptr);
}

#else

void* load_library_symbol(const std::filesystem::path& library, const std::string& symbol) {
    // RTLD_NOW as CPython does, so a missing dependency fails here and not mid-run.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        fail(library, dlerror());
    }
    void* address = dlsym(handle, symbol.c_str());
    // A symbol whose address is null counts as missing too.
    if (address == nullptr) {
        fail(library, "no symbol " + symbol);
    }
    return address;
}

void preload_library(const std::filesystem::path& library) noexcept {
    dlopen(library.c_str(), RTLD_NOW);
}

std::filesystem::path this_library_file() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&this_library_file), &info) == 0 ||
        info.dli_fname == nullptr) {
        throw std::runtime_error("cannot find the library of this code");
    }
    // A relative name from the loader is resolved against the current directory at the time of
    // this call.
    return std::filesystem::absolute(info.dli_fname);
}

std::filesystem::path executable_file() {
    // Needs a mounted /proc; a failed read throws std::filesystem::filesystem_error.
    return std::filesystem::read_symlink("/proc/self/exe");
}

#endif

}  // namespace velmora::modules
