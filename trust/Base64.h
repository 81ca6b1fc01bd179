// Strict decoding of standard base64 (RFC 4648, with padding).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Decodes text of exactly the length that nExpected bytes encode to, in the
// standard alphabet with '=' padding and zero filler bits; false otherwise.
bool DecodeBase64Exact(const std::string& text, size_t nExpected, std::vector<unsigned char>& out);
