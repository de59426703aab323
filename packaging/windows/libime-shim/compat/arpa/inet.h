// MinGW has no arpa/inet.h: libime reads its files' big-endian numbers with these (Windows on x86-64 is
// little-endian).
#ifndef CWX_LIBIME_COMPAT_ARPA_INET_H
#define CWX_LIBIME_COMPAT_ARPA_INET_H

#include <cstdint>

inline std::uint32_t htonl(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint32_t ntohl(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint16_t htons(std::uint16_t v) { return __builtin_bswap16(v); }
inline std::uint16_t ntohs(std::uint16_t v) { return __builtin_bswap16(v); }

#endif
