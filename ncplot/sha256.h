// SHA-256 of a text, for the pages' Content-Security-Policy: the page's own
// script and style are allowed by their digests, so that nothing else that
// ever found its way into the page would run.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>

namespace ncplot {

std::array<std::uint8_t, 32> sha256(std::string_view data);

// The digest as the policy names a source: "'sha256-" base64 "'".
std::string csp_hash_source(std::string_view text);

// The page's policy: nothing fetched from anywhere, no script or style but
// those whose texts are given (an empty list allows none), pictures from
// data: only.
std::string content_security_policy(std::initializer_list<std::string_view> scripts,
                                    std::initializer_list<std::string_view> styles);

}  // namespace ncplot
