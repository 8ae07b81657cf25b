#pragma once
// The libcurl functions the web client calls, as CurlLibrary finds them.
#include <curl/curl.h>

namespace engine::web {

// Each looked up by its name with the curl_ prefix.
// clang-format off
#define PJ_CURL_FUNCTIONS(X) \
    X(global_init) \
    X(version) \
    X(easy_init) \
    X(easy_cleanup) \
    X(easy_setopt) \
    X(easy_getinfo) \
    X(easy_strerror) \
    X(slist_append) \
    X(slist_free_all) \
    X(multi_init) \
    X(multi_cleanup) \
    X(multi_add_handle) \
    X(multi_remove_handle) \
    X(multi_perform) \
    X(multi_info_read) \
    X(multi_poll) \
    X(multi_strerror)
// clang-format on

/// Pointers to the functions of a loaded libcurl, with the header's own signatures.
struct CurlApi {
#define PJ_CURL_FIELD(name) decltype(&::curl_##name) name = nullptr;
    PJ_CURL_FUNCTIONS(PJ_CURL_FIELD)
#undef PJ_CURL_FIELD
};

}  // namespace engine::web
