#include "platform/curl_library.hpp"

#include <QLibrary>
#include <string>

#include "platform/http_client.hpp"

namespace velmora::platform::detail {

namespace {

// CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR came with 7.85.
constexpr unsigned oldest_version = 0x075500;

template <class Function>
void resolve(QLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.resolve(name));
    if (function == nullptr) {
        throw ConnectionError("libcurl has no " + std::string(name));
    }
}

CurlLibrary load() {
#ifdef _WIN32
    QLibrary library(QStringLiteral("libcurl"));
#else
    QLibrary library(QStringLiteral("curl"), 4);
#endif
    if (!library.load()) {
        throw ConnectionError("libcurl could not be loaded: " +
                              library.errorString().toStdString());
    }
    decltype(&curl_version_info) version_info = nullptr;
    decltype(&curl_global_init) global_init = nullptr;
    resolve(library, "curl_version_info", version_info);
    resolve(library, "curl_global_init", global_init);
    const curl_version_info_data* version = version_info(CURLVERSION_NOW);
    if (version->version_num < oldest_version) {
        throw ConnectionError("libcurl " + std::string(version->version) + " is older than 7.85");
    }
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw ConnectionError("libcurl could not be initialised");
    }
    CurlLibrary curl{};
    resolve(library, "curl_easy_init", curl.easy_init);
    resolve(library, "curl_easy_cleanup", curl.easy_cleanup);
    resolve(library, "curl_easy_setopt", curl.easy_setopt);
    resolve(library, "curl_easy_getinfo", curl.easy_getinfo);
    resolve(library, "curl_easy_pause", curl.easy_pause);
    resolve(library, "curl_easy_strerror", curl.easy_strerror);
    resolve(library, "curl_multi_init", curl.multi_init);
    resolve(library, "curl_multi_cleanup", curl.multi_cleanup);
    resolve(library, "curl_multi_setopt", curl.multi_setopt);
    resolve(library, "curl_multi_add_handle", curl.multi_add_handle);
    resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle);
    resolve(library, "curl_multi_socket_action", curl.multi_socket_action);
    resolve(library, "curl_multi_info_read", curl.multi_info_read);
    resolve(library, "curl_multi_assign", curl.multi_assign);
    // The library stays loaded when `library` goes: QLibrary unloads only on unload().
    return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
    // A failed load throws out of the initialiser, so the next call tries again.
    static const CurlLibrary library = load();
    return library;
}

}  // namespace velmora::platform::detail
