#pragma once
// Reference counting and interface lookup shared by every object of the service. Each object
// implements one interface chain, so a pointer to it is a pointer to each base interface.
#include <atomic>
#include <initializer_list>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiInterfaces.h"

namespace msgstore {

template <class I>
class ComObject : public I {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    mapi::ULONG AddRef() override { return ++refs_; }
    mapi::ULONG Release() override {
        mapi::ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    HRESULT QueryInterface(const mapi::IID& iid, void** out) override {
        if (!out) return mapi::MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (!(iid == mapi::IID_IUnknown) && !supports(iid)) return mapi::MAPI_E_INTERFACE_NOT_SUPPORTED;
        AddRef();
        *out = static_cast<I*>(this);
        return S_OK;
    }

protected:
    ~ComObject() override = default;
    // The interfaces besides IUnknown that this object answers to.
    virtual bool supports(const mapi::IID& iid) const = 0;

    static bool oneOf(const mapi::IID& iid, std::initializer_list<mapi::IID> ids) {
        for (const mapi::IID& x : ids)
            if (iid == x) return true;
        return false;
    }

private:
    std::atomic<mapi::ULONG> refs_{1};
};

// Holds one reference and gives it back at the end of the scope.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}  // adopts the reference
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// An interface check for the "iface" arguments of open and create calls: null, IUnknown or
// one of the given interfaces pass.
inline bool ifaceAllowed(const mapi::IID* iid, std::initializer_list<mapi::IID> ids) {
    if (!iid || *iid == mapi::IID_IUnknown) return true;
    for (const mapi::IID& x : ids)
        if (*iid == x) return true;
    return false;
}

} // namespace msgstore
