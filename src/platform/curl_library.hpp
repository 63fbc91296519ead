// libcurl, loaded on first use rather than at start-up: with the libraries it pulls in it
// takes several milliseconds to load, and the window is shown before any request is made.
#pragma once

// The calls go through pointers, so the compile-time option checks of curl.h cannot apply.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace velmora::platform::detail {

struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_pause) easy_pause;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_assign) multi_assign;
};

// Loads libcurl once per process; ConnectionError when it is missing or older than 7.85.
const CurlLibrary& curl_library();

}  // namespace velmora::platform::detail
