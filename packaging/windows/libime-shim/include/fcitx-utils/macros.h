// Stand-in for fcitx5-utils' macros.h, which has no Windows build: the class helpers libime's language model
// files use, with the meaning libime expects of them.
#ifndef CWX_LIBIME_SHIM_MACROS_H
#define CWX_LIBIME_SHIM_MACROS_H

// Needs a member d_ptr with get() and a class named Class##Private. Both accessors cast the stored
// pointer to that type, and the const one hands out a pointer to const. The friend lets the
// private class reach the public class's members.
#define FCITX_DECLARE_PRIVATE(Class)                                                       \
    inline Class##Private* d_func() { return static_cast<Class##Private*>(d_ptr.get()); } \
    inline const Class##Private* d_func() const                                            \
    {                                                                                      \
        return static_cast<Class##Private*>(d_ptr.get());                                  \
    }                                                                                      \
    friend class Class##Private;

// Only works inside a member function. In a const member, d_func() returns a pointer to const, so
// d is one too.
#define FCITX_D() auto* const d = d_func()

// Declares only. FCITX_DEFINE_DEFAULT_DTOR_AND_MOVE supplies the matching defaults in a source
// file.
#define FCITX_DECLARE_VIRTUAL_DTOR_MOVE(TypeName) \
    virtual ~TypeName();                          \
    TypeName(TypeName&& other) noexcept;          \
    TypeName& operator=(TypeName&& other) noexcept;

// The copy operations declared here are not defined by FCITX_DEFINE_DEFAULT_DTOR_AND_MOVE.
#define FCITX_DECLARE_VIRTUAL_DTOR_COPY_AND_MOVE(TypeName) \
    FCITX_DECLARE_VIRTUAL_DTOR_MOVE(TypeName)              \
    TypeName(const TypeName& other);                       \
    TypeName& operator=(const TypeName& other);

#define FCITX_DEFINE_DEFAULT_DTOR_AND_MOVE(TypeName)                 \
    TypeName::~TypeName() = default;                                 \
    TypeName::TypeName(TypeName&& other) noexcept = default;         \
    TypeName& TypeName::operator=(TypeName&& other) noexcept = default;

// Unlike FCITX_INLINE_DEFINE_DEFAULT_DTOR_COPY_AND_MOVE, the moves are not declared noexcept.
#define FCITX_INLINE_DEFINE_DEFAULT_DTOR_AND_MOVE_WITHOUT_SPEC(TypeName) \
    ~TypeName() = default;                                               \
    TypeName(TypeName&& other) = default;                                \
    TypeName& operator=(TypeName&& other) = default;

// Declaring the copy operations suppresses the implicit moves, so moving such a type copies.
#define FCITX_INLINE_DEFINE_DEFAULT_DTOR_AND_COPY(TypeName) \
    ~TypeName() = default;                                  \
    TypeName(const TypeName& other) = default;              \
    TypeName& operator=(const TypeName& other) = default;

#define FCITX_INLINE_DEFINE_DEFAULT_DTOR_COPY_AND_MOVE(TypeName) \
    ~TypeName() = default;                                       \
    TypeName(TypeName&& other) noexcept = default;               \
    TypeName& operator=(TypeName&& other) noexcept = default;    \
    TypeName(const TypeName& other) = default;                   \
    TypeName& operator=(const TypeName& other) = default;

#endif
