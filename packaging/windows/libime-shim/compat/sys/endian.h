// MinGW has no endian.h: libime's double-array trie is stored little-endian, as Windows on x86-64 is.
#ifndef CWX_LIBIME_COMPAT_SYS_ENDIAN_H
#define CWX_LIBIME_COMPAT_SYS_ENDIAN_H

#include <cstring>

#define le32toh(x) (x)
#define htole32(x) (x)

#endif
