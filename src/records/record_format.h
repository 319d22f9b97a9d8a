// SPDX-License-Identifier: MIT
// The stored form of records, which every operation writes and reads in the file that its host
// names.
//
// On disk each line ends with CR LF. Writing stores every line feed as CR LF; reading
// delivers CR LF as one line feed, keeps a CR that no line feed follows, and stops at the
// byte 0x1A, which ends the readable text.
#ifndef TAVROLIN_RECORD_FORMAT_H
#define TAVROLIN_RECORD_FORMAT_H

#include <cstddef>

namespace tavrolin {

inline constexpr char endOfText = '\x1A';

// A line read stores at most this many characters; the next one stays for the next read.
inline constexpr std::size_t lineLimit = 99;

// A token ends after this many characters, and a token that reaches it fails its read.
inline constexpr std::size_t tokenLimit = 20;

}  // namespace tavrolin

#endif
