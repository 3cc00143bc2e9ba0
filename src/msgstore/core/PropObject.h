#pragma once
// The property methods shared by every object with properties. A derived object supplies its
// stored properties, the properties it computes itself, and how changes are kept.
#include <algorithm>
#include <optional>
#include <vector>

#include "msgstore/core/ComObject.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropCodec.h"
#include "msgstore/core/PropStream.h"

namespace msgstore {

template <class I>
class PropObject : public ComObject<I> {
public:
    HRESULT SaveChanges(mapi::ULONG flags) override { return saveChanges(flags); }

    HRESULT GetProps(const mapi::SPropTagArray* tags, mapi::ULONG /*flags*/, mapi::ULONG* count,
                     mapi::SPropValue** values) override {
        if (!count || !values) return mapi::MAPI_E_INVALID_PARAMETER;
        *count = 0;
        *values = nullptr;
        PropBag bag;
        HRESULT hr = readProps(bag);
        if (FAILED(hr)) return hr;
        std::vector<mapi::ULONG> wanted = tagList(tags);
        if (!tags) wanted = allTags(bag);
        std::vector<std::optional<PropValue>> found;
        bool missing = false;
        for (mapi::ULONG tag : wanted) {
            std::optional<PropValue> v = lookup(bag, tag);
            missing = missing || !v;
            found.push_back(std::move(v));
        }
        hr = makePropArray(wanted, found, values);
        if (FAILED(hr)) return hr;
        *count = static_cast<mapi::ULONG>(wanted.size());
        return missing ? mapi::MAPI_W_ERRORS_RETURNED : S_OK;
    }

    HRESULT GetPropList(mapi::ULONG /*flags*/, mapi::SPropTagArray** tags) override {
        if (!tags) return mapi::MAPI_E_INVALID_PARAMETER;
        PropBag bag;
        HRESULT hr = readProps(bag);
        if (FAILED(hr)) return hr;
        return makeTagArray(allTags(bag), tags);
    }

    HRESULT OpenProperty(mapi::ULONG tag, const mapi::IID* iid, mapi::ULONG /*interfaceOptions*/, mapi::ULONG flags,
                         mapi::IUnknown** out) override {
        if (!out || !iid) return mapi::MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (!(*iid == mapi::IID_IStream)) return mapi::MAPI_E_INTERFACE_NOT_SUPPORTED;
        if (flags & (mapi::MAPI_CREATE | mapi::MAPI_MODIFY)) return mapi::MAPI_E_NO_SUPPORT;
        mapi::ULONG type = mapi::PROP_TYPE(tag);
        if (type != mapi::PT_BINARY && type != mapi::PT_UNICODE && type != mapi::PT_STRING8)
            return mapi::MAPI_E_INVALID_PARAMETER;
        PropBag bag;
        HRESULT hr = readProps(bag);
        if (FAILED(hr)) return hr;
        std::optional<PropValue> v = lookup(bag, tag);
        if (!v) return mapi::MAPI_E_NOT_FOUND;
        *out = new PropStream(std::move(v->data));
        return S_OK;
    }

    HRESULT SetProps(mapi::ULONG count, const mapi::SPropValue* values, mapi::SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (count && !values) return mapi::MAPI_E_INVALID_PARAMETER;
        std::vector<mapi::SPropProblem> probs;
        std::vector<PropValue> set;
        for (mapi::ULONG i = 0; i < count; ++i) {
            const mapi::SPropValue& sv = values[i];
            mapi::ULONG type = mapi::PROP_TYPE(sv.ulPropTag);
            if (type == mapi::PT_ERROR || type == mapi::PT_NULL) continue;  // nothing to keep
            if (isComputed(mapi::PROP_ID(sv.ulPropTag))) {
                probs.push_back({i, sv.ulPropTag, mapi::MAPI_E_COMPUTED});
                continue;
            }
            PropValue v;
            if (mapi::PROP_ID(sv.ulPropTag) == 0 || !fromSPropValue(sv, v)) {
                probs.push_back({i, sv.ulPropTag, mapi::MAPI_E_INVALID_PARAMETER});
                continue;
            }
            set.push_back(std::move(v));
        }
        HRESULT hr = writeProps(set, {});
        if (FAILED(hr)) return hr;
        return makeProblems(probs, problems);
    }

    HRESULT DeleteProps(const mapi::SPropTagArray* tags, mapi::SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (!tags) return mapi::MAPI_E_INVALID_PARAMETER;
        std::vector<mapi::SPropProblem> probs;
        std::vector<mapi::ULONG> ids;
        for (mapi::ULONG i = 0; i < tags->cValues; ++i) {
            mapi::ULONG id = mapi::PROP_ID(tags->aulPropTag[i]);
            if (isComputed(id)) probs.push_back({i, tags->aulPropTag[i], mapi::MAPI_E_COMPUTED});
            else ids.push_back(id);
        }
        HRESULT hr = writeProps({}, ids);
        if (FAILED(hr)) return hr;
        return makeProblems(probs, problems);
    }

    HRESULT CopyTo(mapi::ULONG, const mapi::IID*, const mapi::SPropTagArray*, mapi::ULONG_PTR, void*,
                   const mapi::IID*, void*, mapi::ULONG, mapi::SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        return mapi::MAPI_E_NO_SUPPORT;
    }

    // Every stored and computed value of the object (computed ones win).
    HRESULT snapshot(PropBag& out) {
        HRESULT hr = readProps(out);
        if (FAILED(hr)) return hr;
        for (mapi::ULONG tag : computedTags())
            if (auto v = computedProp(mapi::PROP_ID(tag))) out[v->id()] = std::move(*v);
        return S_OK;
    }

protected:
    // The stored properties as they are now.
    virtual HRESULT readProps(PropBag& out) = 0;
    // Sets and removes stored properties.
    virtual HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) = 0;
    virtual HRESULT saveChanges(mapi::ULONG /*flags*/) { return S_OK; }
    // The tags this object computes (they cannot be set) and their values.
    virtual std::vector<mapi::ULONG> computedTags() { return {}; }
    virtual std::optional<PropValue> computedProp(mapi::ULONG /*id*/) { return std::nullopt; }

    bool isComputed(mapi::ULONG id) {
        for (mapi::ULONG tag : computedTags())
            if (mapi::PROP_ID(tag) == id) return true;
        return false;
    }

    std::optional<PropValue> lookup(const PropBag& bag, mapi::ULONG tag) {
        mapi::ULONG id = mapi::PROP_ID(tag);
        if (isComputed(id)) {
            std::optional<PropValue> v = computedProp(id);
            return v ? convertTo(*v, tag) : std::nullopt;
        }
        auto it = bag.find(id);
        if (it == bag.end()) return std::nullopt;
        return convertTo(it->second, tag);
    }

    std::vector<mapi::ULONG> allTags(const PropBag& bag) {
        std::vector<mapi::ULONG> tags;
        for (const auto& [id, v] : bag)
            if (!isComputed(id)) tags.push_back(v.tag);
        for (mapi::ULONG tag : computedTags())
            if (computedProp(mapi::PROP_ID(tag))) tags.push_back(tag);
        return tags;
    }
};

} // namespace msgstore
