#pragma once
// RAII owners of toolkit references: an Owned<T> holds one reference and drops it when it goes. Copying is
// deleted (a second owner takes its own reference explicitly with Owned::share); moving hands the
// reference over.
#include <gio/gio.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <utility>

namespace glyptane::shell::gtk {

// Unref<T>::release(T*) drops one reference, Unref<T>::add(T*) takes one. GObject types by default; the
// reference-counted boxed types the shell holds are specialised below.
template <class T>
struct Unref {
    static void release(T* p) { g_object_unref(p); }
    static T* add(T* p) { return static_cast<T*>(g_object_ref(p)); }
};

template <class T>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    ~Owned() { reset(); }

    // Takes over a reference the caller already holds (a "transfer full" return value).
    static Owned adopt(T* p) { return Owned(p); }
    // Takes a new reference of its own (from a "transfer none" return value).
    static Owned share(T* p);

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives the reference to the caller (for a "transfer full" argument).
    T* release() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) {
        if (p_) Unref<T>::release(p_);
        p_ = p;
    }

private:
    explicit Owned(T* p) : p_(p) {}
    T* p_ = nullptr;
};

#define GLYPTANE_BOXED_OWNER(Type, refFunction, unrefFunction)       \
    template <>                                                      \
    struct Unref<Type> {                                             \
        static void release(Type* p) { unrefFunction(p); }           \
        static Type* add(Type* p) { return refFunction(p); }         \
    }

GLYPTANE_BOXED_OWNER(GVariant, g_variant_ref, g_variant_unref);
GLYPTANE_BOXED_OWNER(GBytes, g_bytes_ref, g_bytes_unref);
GLYPTANE_BOXED_OWNER(SoupMessageHeaders, soup_message_headers_ref, soup_message_headers_unref);
GLYPTANE_BOXED_OWNER(WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref);
GLYPTANE_BOXED_OWNER(WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref);

#undef GLYPTANE_BOXED_OWNER

template <class T>
Owned<T> Owned<T>::share(T* p) {
    return Owned(p ? Unref<T>::add(p) : nullptr);
}

// g_free for strings the toolkit hands over.
class OwnedString {
public:
    explicit OwnedString(char* text) : text_(text) {}
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    ~OwnedString() { g_free(text_); }
    const char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    char* text_;
};

}  // namespace glyptane::shell::gtk
