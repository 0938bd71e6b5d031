// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistName.h"

#include "KistError.h"
#include "KistLog.h"

#include <cstring>

namespace kist {

// Follows the UTF-8 encoding rules byte by byte. A lead byte gives the sequence length (2, 3 or 4)
// and its payload bits, and each continuation byte must match 10xxxxxx and adds six more bits. For
// example, 0xC3 0xA9 gives len 2 and cp = 0x03 << 6 | 0x29 = 0xE9, which is accepted; 0xC0 0x80
// decodes to 0 with len 2 and is refused as overlong.
bool KistName::isValidUtf8(const std::string &s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        size_t len;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is refused rather than read past.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

int KistName::check(const char *name)
{
    if (!name) {
        log_error("box name is a null pointer");
        return -ErrInvalidArgument;
    }
    // strnlen reads at most 256 bytes, so an unterminated or huge name is never scanned further; a
    // result of 256 only means "at least 256" and is refused.
    const size_t len = strnlen(name, 256);
    if (len == 0 || len >= 256) {
        log_error("box name is empty or 256 bytes or longer");
        return -ErrInvalidName;
    }
    const std::string s(name, len);
    // A leading dot rules out ".", ".." and hidden names; any ".." inside the name is refused too,
    // even when it is not a whole component.
    if (s[0] == '.' || s.find("..") != std::string::npos) {
        log_error("box name starts with a dot or holds \"..\"");
        return -ErrInvalidName;
    }
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '|') {
            log_error("box name holds \"/\", \"|\" or a control character");
            return -ErrInvalidName;
        }
    }
    // UTF-8 is checked last: bytes that pass the per-byte checks above can still form invalid
    // sequences.
    if (!isValidUtf8(s)) {
        log_error("box name is not valid UTF-8");
        return -ErrInvalidName;
    }
    return 0;
}

} // namespace kist
