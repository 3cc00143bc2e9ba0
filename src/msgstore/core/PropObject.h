/*
 * Implements the property methods of a COM object once, on top of a few virtual hooks. Reads fill
 * a fresh `PropBag` through `readProps`, pass each wanted tag through `lookup`, which prefers
 * computed values and converts types, and hand the results to the allocation helpers. Writes sort
 * the caller's entries into acceptable ones and problems, then make a single `writeProps` call. An
 * identifier listed by `computedTags` hides a stored property with the same identifier in reading,
 * listing and writing alike. The class holds no property data itself, so storage belongs to the
 * derived object.
 */
#pragma once
// The property methods shared by every object with properties. A derived object supplies its
// stored properties, the properties it computes itself, and how changes are kept.
#include <algorithm>
#include <optional>
#include <vector>

#include "msgstore/core/ComObject.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/NameMap.h"
#include "msgstore/core/PropCodec.h"
#include "msgstore/core/PropStream.h"

namespace msgstore {

// The `override` marks tie this to an interface `I` that declares these methods with exactly these
// signatures.
template <class I>
class PropObject : public ComObject<I> {
public:
    HRESULT SaveChanges(mapi::ULONG flags) override { return saveChanges(flags); }

    // Results keep the order of the request, and a missing value still takes its place as an error
    // value. Three tags with one missing give a count of 3 and MAPI_W_ERRORS_RETURNED, which is a
    // success code, so callers must look at each value's type.
    HRESULT GetProps(const mapi::SPropTagArray* tags, mapi::ULONG /*flags*/, mapi::ULONG* count,
                     mapi::SPropValue** values) override {
        if (!count || !values) return mapi::MAPI_E_INVALID_PARAMETER;
        *count = 0;
        *values = nullptr;
        PropBag bag;
        HRESULT hr = readProps(bag);
        if (FAILED(hr)) return hr;
        std::vector<mapi::ULONG> wanted = tagList(tags);
        // Tests the pointer and not the list: a null array asks for everything, while an array
        // with no entries asks for nothing.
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

    // Gives a stream over a snapshot of the value; a later change to the property does not reach a
    // stream already opened.
    HRESULT OpenProperty(mapi::ULONG tag, const mapi::IID* iid, mapi::ULONG /*interfaceOptions*/, mapi::ULONG flags,
                         mapi::IUnknown** out) override {
        if (!out || !iid) return mapi::MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (*iid == mapi::IID_IMessage) return openMessageProperty(tag, flags, out);
        if (!(*iid == mapi::IID_IStream)) return mapi::MAPI_E_INTERFACE_NOT_SUPPORTED;
        // The stream is read-only, so a request to create or modify is refused here instead of
        // failing at the first write.
        if (flags & (mapi::MAPI_CREATE | mapi::MAPI_MODIFY)) return mapi::MAPI_E_NO_SUPPORT;
        mapi::ULONG type = mapi::PROP_TYPE(tag);
        // Only single-valued binary and text can be streamed. The tag must name the type outright,
        // since PT_UNSPECIFIED is refused too.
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

    // One bad entry does not stop the others: it becomes a problem carrying its index in the
    // caller's array, and the remaining values are still written. With a computed property at
    // index 1 of 3, values 0 and 2 are stored and the call succeeds.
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
            // Identifier 0 names no property, so it is refused before the value is decoded.
            if (mapi::PROP_ID(sv.ulPropTag) == 0 || !fromSPropValue(sv, v)) {
                probs.push_back({i, sv.ulPropTag, mapi::MAPI_E_INVALID_PARAMETER});
                continue;
            }
            set.push_back(std::move(v));
        }
        // The problem array is built only after the write succeeds, so a failing HRESULT comes
        // with no per-value problems.
        HRESULT hr = writeProps(set, {});
        if (FAILED(hr)) return hr;
        return makeProblems(probs, problems);
    }

    // Deletion goes by identifier alone; the type half of each tag is ignored.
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

    HRESULT GetIDsFromNames(mapi::ULONG count, mapi::MAPINAMEID** names, mapi::ULONG flags,
                            mapi::SPropTagArray** tags) override {
        if (!tags || (count && !names)) return mapi::MAPI_E_INVALID_PARAMETER;
        *tags = nullptr;
        NameMap* map = nameMap();
        if (!map) return mapi::MAPI_E_NO_SUPPORT;
        std::vector<mapi::ULONG> out;
        bool missing = false;
        // No names at all is a request for every identifier in the map; the loop below then does
        // nothing.
        if (count == 0) {
            for (mapi::ULONG id : map->ids()) out.push_back(mapi::PROP_TAG(mapi::PT_UNSPECIFIED, id));
        }
        for (mapi::ULONG i = 0; i < count; ++i) {
            std::optional<PropName> name = fromNameId(names[i]);
            // An unknown name gets a new identifier only with MAPI_CREATE. Otherwise, like a name
            // that cannot be read, it yields a PT_ERROR tag with identifier 0, which keeps the
            // output aligned with `names`.
            std::optional<mapi::ULONG> id = name ? map->idOf(*name, (flags & mapi::MAPI_CREATE) != 0) : std::nullopt;
            missing = missing || !id;
            out.push_back(id ? mapi::PROP_TAG(mapi::PT_UNSPECIFIED, *id) : mapi::PROP_TAG(mapi::PT_ERROR, 0));
        }
        HRESULT hr = makeTagArray(out, tags);
        if (FAILED(hr)) return hr;
        return missing ? mapi::MAPI_W_ERRORS_RETURNED : S_OK;
    }

    // `tags` works in both directions: a filled array selects identifiers, while a null or empty
    // one asks for all of them and receives the list.
    HRESULT GetNamesFromIDs(mapi::SPropTagArray** tags, const mapi::GUID* propSet, mapi::ULONG /*flags*/,
                            mapi::ULONG* count, mapi::MAPINAMEID*** names) override {
        if (!tags || !count || !names) return mapi::MAPI_E_INVALID_PARAMETER;
        *count = 0;
        *names = nullptr;
        NameMap* map = nameMap();
        if (!map) return mapi::MAPI_E_NO_SUPPORT;
        std::vector<mapi::ULONG> ids;
        bool all = !*tags || (*tags)->cValues == 0;
        if (all) {
            for (mapi::ULONG id : map->ids()) {
                std::optional<PropName> n = map->nameOf(id);
                // `propSet` filters only this full listing; identifiers the caller names
                // explicitly are looked up whatever their property set.
                if (n && (!propSet || n->guid == guidBytes(*propSet))) ids.push_back(id);
            }
        } else {
            for (mapi::ULONG tag : tagList(*tags)) ids.push_back(mapi::PROP_ID(tag));
        }
        std::vector<std::optional<PropName>> found;
        bool missing = false;
        for (mapi::ULONG id : ids) {
            found.push_back(map->nameOf(id));
            missing = missing || !found.back();
        }
        if (all) {
            std::vector<mapi::ULONG> list;
            for (mapi::ULONG id : ids) list.push_back(mapi::PROP_TAG(mapi::PT_UNSPECIFIED, id));
            mapi::SPropTagArray* made = nullptr;
            HRESULT hr = makeTagArray(list, &made);
            if (FAILED(hr)) return hr;
            // The caller's empty array is released only once its replacement exists, so a failed
            // allocation leaves `*tags` as it was.
            if (*tags) freeBuffer(*tags);
            *tags = made;
        }
        HRESULT hr = makeNameIds(found, names);
        if (FAILED(hr)) return hr;
        *count = static_cast<mapi::ULONG>(found.size());
        return missing ? mapi::MAPI_W_ERRORS_RETURNED : S_OK;
    }

    // Every stored and computed value of the object (computed ones win).
    HRESULT snapshot(PropBag& out) {
        HRESULT hr = readProps(out);
        if (FAILED(hr)) return hr;
        // Runs after the stored values are in place, so that a computed value overwrites the
        // stored one under the same identifier.
        for (mapi::ULONG tag : computedTags())
            if (auto v = computedProp(mapi::PROP_ID(tag))) out[v->id()] = std::move(*v);
        return S_OK;
    }

protected:
    // The stored properties as they are now.
    virtual HRESULT readProps(PropBag& out) = 0;
    // Sets and removes stored properties.
    virtual HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) = 0;
    // The default suits objects that have nothing left to do once `writeProps` returns.
    virtual HRESULT saveChanges(mapi::ULONG /*flags*/) { return S_OK; }
    // The tags this object computes (they cannot be set) and their values.
    virtual std::vector<mapi::ULONG> computedTags() { return {}; }
    virtual std::optional<PropValue> computedProp(mapi::ULONG /*id*/) { return std::nullopt; }

    // The map of this object's named properties; null when it has none.
    virtual NameMap* nameMap() { return nullptr; }
    // The code page of this object's 8-bit text.
    virtual mapi::ULONG codePage() { return 1252; }
    // OpenProperty with IID_IMessage (an embedded message).
    virtual HRESULT openMessageProperty(mapi::ULONG /*tag*/, mapi::ULONG /*flags*/, mapi::IUnknown** /*out*/) {
        return mapi::MAPI_E_INTERFACE_NOT_SUPPORTED;
    }

    // Compares identifiers without types, so a computed property cannot be set by asking under
    // another type. `computedTags` runs on each call, often once per value, so overrides are best
    // kept cheap.
    bool isComputed(mapi::ULONG id) {
        for (mapi::ULONG tag : computedTags())
            if (mapi::PROP_ID(tag) == id) return true;
        return false;
    }

    // A computed identifier without a current value counts as missing; there is no fallback to a
    // stored value. A value whose type cannot convert to the requested one is also reported as
    // missing.
    std::optional<PropValue> lookup(const PropBag& bag, mapi::ULONG tag) {
        mapi::ULONG id = mapi::PROP_ID(tag);
        if (isComputed(id)) {
            std::optional<PropValue> v = computedProp(id);
            return v ? convertTo(*v, tag, codePage()) : std::nullopt;
        }
        auto it = bag.find(id);
        if (it == bag.end()) return std::nullopt;
        return convertTo(it->second, tag, codePage());
    }

    // Follows the same precedence as `lookup`: stored entries under computed identifiers are left
    // out, and computed tags appear only while they have a value.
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
