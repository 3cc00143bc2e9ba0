/*
 * Wraps the MAPI calls so that a test works with PropValue, PropBag and ComPtr instead of raw
 * buffers. prop is the base of text and binary, rows supplies the table that child searches, and
 * addMessage sets its values through setProps and reads the new id back with binary. The buffers
 * these helpers get are freed before they return. A failure is either recorded with EXPECT, which
 * lets the test run on, or comes back as an empty result or an HRESULT that the caller has to look
 * at.
 */
#pragma once
// Helpers for the message-store tests: a temporary mail home with a profile and a store, and
// short forms of the calls the tests repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/core/ComObject.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropCodec.h"
#include "support/TestEnv.h"

namespace msgtest {

using namespace mapi;
using msgstore::Bytes;
using msgstore::ComPtr;

// HOME and XDG folders in a temp folder, the mail home inside it.
struct MailHomeFixture {
    // Must stay above env: members are built in declaration order, and the initialiser of env
    // calls home.home().
    testenv::ScopedHome home;
    testenv::ScopedEnv env{{{"DUVA_MAIL_HOME", home.home() + "/mail"}, {"DUVA_MSGSTORE_FAULTS", std::nullopt}}};
    std::string mailHome() const { return home.home() + "/mail"; }
};

// Gives nullopt alike for a failed call, a missing property and a value that fromSPropValue does
// not convert, so a test that needs the reason has to call GetProps itself.
inline std::optional<msgstore::PropValue> prop(IMAPIProp* obj, ULONG tag) {
    SizedSPropTagArray<1> tags;
    tags.aulPropTag[0] = tag;
    ULONG n = 0;
    SPropValue* v = nullptr;
    HRESULT hr = obj->GetProps(tags.get(), MAPI_UNICODE, &n, &v);
    std::optional<msgstore::PropValue> out;
    // A missing property gives MAPI_W_ERRORS_RETURNED, which still counts as success. Only the
    // PT_ERROR type in the returned tag shows that there is no value.
    if (SUCCEEDED(hr) && n == 1 && PROP_TYPE(v[0].ulPropTag) != PT_ERROR) {
        msgstore::PropValue pv;
        if (msgstore::fromSPropValue(v[0], pv)) out = pv;
    }
    msgstore::freeBuffer(v);
    return out;
}

// The marker keeps an absent property apart from an empty string when a test compares texts.
inline std::u16string text(IMAPIProp* obj, ULONG tag) {
    auto v = prop(obj, tag);
    return v ? v->asString() : std::u16string(u"<missing>");
}

// An absent property and a zero-length one both come back empty here; use prop where the
// difference matters.
inline Bytes binary(IMAPIProp* obj, ULONG tag) {
    auto v = prop(obj, tag);
    return v ? v->data : Bytes();
}

inline HRESULT setProps(IMAPIProp* obj, const std::vector<msgstore::PropValue>& values) {
    std::vector<SPropValue> arr(values.size());
    void* parent = nullptr;
    // One small allocation is handed to toSPropValue as the parent for the memory the values need.
    // It has to live until SetProps has returned, and the single freeBuffer then ends it.
    msgstore::allocateBuffer(1, &parent);
    for (std::size_t i = 0; i < values.size(); ++i) msgstore::toSPropValue(values[i], arr[i], parent);
    HRESULT hr = obj->SetProps(static_cast<ULONG>(arr.size()), arr.data(), nullptr);
    msgstore::freeBuffer(parent);
    return hr;
}

// Rows of a table as bags, with the given columns.
inline std::vector<msgstore::PropBag> rows(IMAPITable* table, std::vector<ULONG> columns, LONG count = 1000) {
    // SPropTagArray is a count followed by the tags, all ULONG, so a flat vector can stand for one
    // of run-time length: two columns give {2, first tag, second tag}.
    std::vector<ULONG> buf(columns.size() + 1);
    buf[0] = static_cast<ULONG>(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) buf[i + 1] = columns[i];
    EXPECT_EQ(table->SetColumns(reinterpret_cast<SPropTagArray*>(buf.data()), 0), S_OK);
    SRowSet* set = nullptr;
    // No more than count rows are asked for, so a table with over 1000 rows needs a larger count
    // from the caller.
    EXPECT_EQ(table->QueryRows(count, 0, &set), S_OK);
    std::vector<msgstore::PropBag> out;
    // set is still null if QueryRows failed before giving rows; the result is then empty.
    for (ULONG r = 0; set && r < set->cRows; ++r) {
        msgstore::PropBag bag;
        for (ULONG c = 0; c < set->aRow[r].cValues; ++c) {
            const SPropValue& v = set->aRow[r].lpProps[c];
            msgstore::PropValue pv;
            // A column without a value arrives as PT_ERROR and gets no key in the bag. Keys are
            // property ids without the type, so look them up with PROP_ID.
            if (PROP_TYPE(v.ulPropTag) != PT_ERROR && msgstore::fromSPropValue(v, pv)) bag[pv.id()] = pv;
        }
        out.push_back(std::move(bag));
    }
    msgstore::freeRows(set);
    return out;
}

// Keeps one entry for each row, in row order, so a test can compare order and count in one step.
inline std::vector<std::u16string> names(const std::vector<msgstore::PropBag>& rs, ULONG tag) {
    std::vector<std::u16string> out;
    for (const auto& r : rs) {
        auto it = r.find(PROP_ID(tag));
        out.push_back(it == r.end() ? u"<missing>" : it->second.asString());
    }
    return out;
}

// Borrows the bytes: the pointer holds only while b lives and keeps its size.
inline const ENTRYID* asEid(const Bytes& b) { return reinterpret_cast<const ENTRYID*>(b.data()); }

// Opens the child folder `name` of `parent` through the hierarchy table.
inline ComPtr<IMAPIFolder> child(IMAPIContainer* parent, const std::u16string& name) {
    ComPtr<IMAPITable> table;
    if (FAILED(parent->GetHierarchyTable(0, table.put()))) return {};
    for (const auto& r : rows(table.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID})) {
        auto n = r.find(PROP_ID(PR_DISPLAY_NAME_W));
        // This comparison is exact, case included, although the store treats names differing only
        // in case as the same when it creates a folder.
        if (n == r.end() || n->second.asString() != name) continue;
        const Bytes& id = r.at(PROP_ID(PR_ENTRYID)).data;
        ULONG type = 0;
        IUnknown* obj = nullptr;
        if (FAILED(parent->OpenEntry(static_cast<ULONG>(id.size()), asEid(id), nullptr, MAPI_BEST_ACCESS, &type, &obj)))
            return {};
        // The reference from OpenEntry passes to the ComPtr; nothing here releases obj.
        return ComPtr<IMAPIFolder>(static_cast<IMAPIFolder*>(obj));
    }
    return {};
}

// Cuts to the low 32 bits, the part a FILETIME holds in dwLowDateTime: 0x100000005 becomes 5.
inline ULONG lowTicks(std::uint64_t t) { return static_cast<ULONG>(t); }

// A message with a subject, delivery time and flags, saved into `folder`; returns its entry id.
inline Bytes addMessage(IMAPIFolder* folder, const std::u16string& subject, std::uint64_t delivery, ULONG flags,
                        const std::u16string& body = u"") {
    ComPtr<IMessage> msg;
    EXPECT_EQ(folder->CreateMessage(nullptr, 0, msg.put()), S_OK);
    std::vector<msgstore::PropValue> values{msgstore::PropValue::ofString(PR_SUBJECT_W, subject),
                                            msgstore::PropValue::ofTime(PR_MESSAGE_DELIVERY_TIME, delivery),
                                            msgstore::PropValue::ofLong(PR_MESSAGE_FLAGS, static_cast<int>(flags)),
                                            msgstore::PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note")};
    // An empty body leaves the property unset instead of storing an empty string.
    if (!body.empty()) values.push_back(msgstore::PropValue::ofString(PR_BODY_W, body));
    EXPECT_EQ(setProps(msg.get(), values), S_OK);
    // The entry id exists only after this save, and KEEP_OPEN_READWRITE keeps the message usable
    // for reading it on the next line.
    EXPECT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    return binary(msg.get(), PR_ENTRYID);
}

} // namespace msgtest
