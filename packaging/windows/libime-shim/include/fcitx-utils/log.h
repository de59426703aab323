// Stand-in for fcitx5-utils' log.h, which has no Windows build. libime declares a log category for its debug
// output; none of the files built for Windows writes to it, so the category is a name only.
#ifndef CWX_LIBIME_SHIM_LOG_H
#define CWX_LIBIME_SHIM_LOG_H

namespace fcitx {
class LogCategory;
}

#define FCITX_DECLARE_LOG_CATEGORY(name) const ::fcitx::LogCategory& name()

#endif
