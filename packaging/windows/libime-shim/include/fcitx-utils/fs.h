// Stand-in for fcitx5-utils' fs.h, which has no Windows build: whether a path names a regular file.
#ifndef CWX_LIBIME_SHIM_FS_H
#define CWX_LIBIME_SHIM_FS_H

#include <string>
#include <sys/stat.h>

namespace fcitx::fs {

inline bool isreg(const std::string& path)
{
    struct _stat64 st;
    return ::_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

}  // namespace fcitx::fs

#endif
