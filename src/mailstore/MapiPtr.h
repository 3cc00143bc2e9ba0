#pragma once
// Owners for what the message-store service hands out: object references (Release) and
// buffers (MAPIFreeBuffer, FreeProws). Internal to the library.
#include <utility>

#include "mailstore/MapiProcess.h"
#include "msgstore/api/MapiInterfaces.h"

namespace mevro {

// Holds one reference.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef&& o) noexcept {
        if (this != &o) reset(std::exchange(o.p_, nullptr));
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out arguments: drops what is held first.
    T** put() {
        reset();
        return &p_;
    }
    void reset(T* p = nullptr) {
        if (p_) p_->Release();
        p_ = p;
    }
    T* detach() { return std::exchange(p_, nullptr); }
    // A new reference for someone else to own.
    T* share() const {
        if (p_) p_->AddRef();
        return p_;
    }

private:
    T* p_ = nullptr;
};

// A buffer of the service's allocator.
template <class T>
class MapiBuffer {
public:
    MapiBuffer() = default;
    ~MapiBuffer() { reset(); }
    MapiBuffer(const MapiBuffer&) = delete;
    MapiBuffer& operator=(const MapiBuffer&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator[](std::size_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) freeBuffer(p_);
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

} // namespace mevro
