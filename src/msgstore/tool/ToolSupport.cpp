/*
 * Turns MAPI result codes, tables and property arrays into exceptions, rows and values that are
 * easier to work with. A session logs on in its constructor; a folder path is then split, its
 * first component looked up in the stores table and the others followed down one hierarchy table
 * at a time. Those lookups rest on tableRows and getProp, which release the MAPI buffers
 * themselves. Failures surface as ToolError, except that getProp answers with an empty optional.
 * The remaining functions convert between command-line text and entry ids, times, addresses and
 * property values.
 */
#include "msgstore/tool/ToolSupport.h"

#include <cstdio>
#include <ctime>

#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropCodec.h"
#include "msgstore/store/SessionImpl.h"
#include "msgstore/tool/Sha256.h"
#include "platform/text/Utf.h"

namespace msgstore::tool {

using namespace mapi;

// Success codes that carry a warning pass, as FAILED is true for negative values alone. main
// prints `what` directly before the word "failed", so callers word it as the action attempted.
void check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) throw ToolError{hr, what};
}

std::string utf8(std::u16string_view s) { return platform::toUtf8(s); }
std::u16string utf16(const std::string& s) { return platform::fromUtf8(s); }

// A failed logon throws out of the constructor, so a ToolSession that exists has logged on.
ToolSession::ToolSession(const std::u16string& profile) {
    check(SessionImpl::logon(profile.c_str(), 0, session_.put()), "logon to profile " + utf8(profile));
}

ComPtr<IMsgStore> ToolSession::store(const std::u16string& name) {
    ComPtr<IMAPITable> t;
    check(session_->GetMsgStoresTable(0, t.put()), "list stores");
    for (const PropBag& r : tableRows(t.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID})) {
        // Store names must match exactly, while folder names below ignore case. With duplicate
        // names the first row wins.
        if (r.at(PROP_ID(PR_DISPLAY_NAME_W)).asString() != name) continue;
        const Bytes& id = r.at(PROP_ID(PR_ENTRYID)).data;
        ComPtr<IMsgStore> s;
        check(session_->OpenMsgStore(0, static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                     nullptr, MAPI_BEST_ACCESS, s.put()),
              "open store " + utf8(name));
        return s;
    }
    throw ToolError{MAPI_E_NOT_FOUND, "no store named " + utf8(name)};
}

// For "Store\A\B" this opens Store, then its IPM subtree, then A among the subtree's children and
// B among A's. A path of one component skips the loop and returns the subtree itself.
ComPtr<IMAPIFolder> ToolSession::folder(const std::u16string& path) {
    std::vector<std::u16string> parts = splitPath(path);
    if (parts.empty()) throw ToolError{MAPI_E_INVALID_PARAMETER, "empty folder path"};
    ComPtr<IMsgStore> s = store(parts[0]);
    auto subtreeId = getProp(s.get(), PR_IPM_SUBTREE_ENTRYID);
    if (!subtreeId) throw ToolError{MAPI_E_NOT_FOUND, "store has no IPM subtree"};
    ULONG type = 0;
    IUnknown* obj = nullptr;
    check(s->OpenEntry(static_cast<ULONG>(subtreeId->data.size()),
                       reinterpret_cast<const ENTRYID*>(subtreeId->data.data()), nullptr, MAPI_BEST_ACCESS, &type, &obj),
          "open IPM subtree");
    ComPtr<IMAPIFolder> current(static_cast<IMAPIFolder*>(obj));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        ComPtr<IMAPITable> h;
        check(current->GetHierarchyTable(0, h.put()), "list folders");
        ComPtr<IMAPIFolder> next;
        for (const PropBag& r : tableRows(h.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID})) {
            auto n = r.find(PROP_ID(PR_DISPLAY_NAME_W));
            // tableRows leaves out columns that came back as errors, so a row may lack its name;
            // such a row is passed over.
            if (n == r.end() || !platform::equalsNoCase(n->second.asString(), parts[i])) continue;
            const Bytes& id = r.at(PROP_ID(PR_ENTRYID)).data;
            check(current->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                     nullptr, MAPI_BEST_ACCESS, &type, &obj),
                  "open folder " + utf8(parts[i]));
            next = ComPtr<IMAPIFolder>(static_cast<IMAPIFolder*>(obj));
            break;
        }
        if (!next) throw ToolError{MAPI_E_NOT_FOUND, "no folder " + utf8(path)};
        current = next;
    }
    return current;
}

// Messages and folders both derive from IMAPIProp, so one return type serves both; `type` tells
// the caller which was opened.
ComPtr<IMAPIProp> ToolSession::open(const Bytes& entryId, ULONG* type) {
    IUnknown* obj = nullptr;
    check(session_->OpenEntry(static_cast<ULONG>(entryId.size()), reinterpret_cast<const ENTRYID*>(entryId.data()),
                              nullptr, MAPI_BEST_ACCESS, type, &obj),
          "open entry " + hex(entryId));
    return ComPtr<IMAPIProp>(static_cast<IMAPIProp*>(obj));
}

// Empty components are dropped, so "\Store\\Inbox\" gives Store and Inbox, and an empty path gives
// no parts. There is no escape, so a name that contains a backslash cannot be addressed.
std::vector<std::u16string> splitPath(const std::u16string& path) {
    std::vector<std::u16string> out;
    std::u16string cur;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// Accepts both letter cases, and an empty text gives empty bytes. For "1F" the digits are 1 and
// 15, giving 1 * 16 + 15 = 31.
Bytes unhex(const std::string& s) {
    auto nib = [&s](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw ToolError{MAPI_E_INVALID_PARAMETER, "not a hex entry id: " + s};
    };
    // Must come before the loop, which reads s[i + 1] without a bounds check.
    if (s.size() % 2) throw ToolError{MAPI_E_INVALID_PARAMETER, "odd length entry id: " + s};
    Bytes b;
    for (std::size_t i = 0; i < s.size(); i += 2) b.push_back(static_cast<std::uint8_t>(nib(s[i]) * 16 + nib(s[i + 1])));
    return b;
}

std::uint64_t parseTime(const std::string& s) {
    std::tm tm{};
    int sec = 0;
    int n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                        &sec);
    // Five fields are the least accepted, so a date without a time (three fields) is refused;
    // seconds count as 0 unless a sixth was read.
    if (n < 5) throw ToolError{MAPI_E_INVALID_PARAMETER, "time must be YYYY-MM-DD HH:MM[:SS]: " + s};
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_sec = n == 6 ? sec : 0;
    // timegm reads the fields as UTC; mktime would apply the local time zone.
    std::time_t t = timegm(&tm);
    if (t < -11644473600LL) throw ToolError{MAPI_E_INVALID_PARAMETER, "time before 1601: " + s};
    // Moves the epoch from 1970 to 1601 and counts in units of 100 ns: "1970-01-01 00:00" has t =
    // 0 and becomes 116444736000000000. The check above keeps the sum from being negative before
    // the unsigned cast.
    return static_cast<std::uint64_t>(t + 11644473600LL) * 10000000ull;
}

std::string formatTime(std::uint64_t ticks) {
    // The reverse of parseTime; the division drops any fraction of a second.
    std::time_t t = static_cast<std::time_t>(ticks / 10000000ull) - 11644473600LL;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void splitAddress(const std::string& s, std::u16string& name, std::u16string& address) {
    auto lt = s.find('<');
    auto gt = s.rfind('>');
    // In "Ann <a@b>" the brackets are at 4 and 8, so the address is the 3 characters from 5 and
    // the name is "Ann" once its trailing space is cut. Without a proper pair the whole text
    // serves as both, and "<a@b>" takes its address as the name.
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
        std::string n = s.substr(0, lt);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        name = utf16(n);
        address = utf16(s.substr(lt + 1, gt - lt - 1));
    } else {
        name = utf16(s);
        address = utf16(s);
    }
    if (name.empty()) name = address;
}

std::optional<PropValue> getProp(IMAPIProp* obj, ULONG tag) {
    SizedSPropTagArray<1> tags;
    tags.aulPropTag[0] = tag;
    ULONG n = 0;
    SPropValue* v = nullptr;
    std::optional<PropValue> out;
    // GetProps can succeed and still report a property as missing through a PT_ERROR value, so the
    // type is tested as well as the result.
    if (SUCCEEDED(obj->GetProps(tags.get(), MAPI_UNICODE, &n, &v)) && n == 1 && PROP_TYPE(v[0].ulPropTag) != PT_ERROR) {
        PropValue pv;
        if (fromSPropValue(v[0], pv)) out = pv;
    }
    freeBuffer(v);
    return out;
}

void setProps(IMAPIProp* obj, const std::vector<PropValue>& values) {
    void* parent = nullptr;
    // The extra element keeps the size above zero for an empty list. The array is also handed to
    // toSPropValue as the parent allocation.
    check(allocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (values.size() + 1)), &parent), "allocate");
    auto* arr = static_cast<SPropValue*>(parent);
    for (std::size_t i = 0; i < values.size(); ++i) toSPropValue(values[i], arr[i], parent);
    HRESULT hr = obj->SetProps(static_cast<ULONG>(values.size()), arr, nullptr);
    // Freed before the result is checked, because check may throw.
    freeBuffer(parent);
    check(hr, "set properties");
}

std::vector<PropBag> tableRows(IMAPITable* table, const std::vector<ULONG>& columns) {
    SPropTagArray* cols = nullptr;
    check(makeTagArray(columns, &cols), "allocate");
    HRESULT hr = table->SetColumns(cols, 0);
    freeBuffer(cols);
    check(hr, "set columns");
    std::vector<PropBag> out;
    for (;;) {
        SRowSet* set = nullptr;
        hr = table->QueryRows(100, 0, &set);
        // An asynchronous table may still be busy after a wait of up to a second, so the query is
        // repeated until it gives another answer.
        while (hr == MAPI_E_BUSY) {
            ULONG status = 0;
            check(table->WaitForCompletion(0, 1000, &status), "wait for table");
            hr = table->QueryRows(100, 0, &set);
        }
        check(hr, "read table");
        ULONG n = set->cRows;
        for (ULONG r = 0; r < n; ++r) {
            PropBag bag;
            for (ULONG c = 0; c < set->aRow[r].cValues; ++c) {
                PropValue pv;
                const SPropValue& v = set->aRow[r].lpProps[c];
                // Error values are left out, so a property the row lacks is an absent key in its
                // bag and callers must allow for that.
                if (PROP_TYPE(v.ulPropTag) != PT_ERROR && fromSPropValue(v, pv)) bag[pv.id()] = pv;
            }
            out.push_back(std::move(bag));
        }
        freeRows(set);
        // Only an empty batch ends the reading; one with fewer than 100 rows is followed by
        // another query.
        if (n == 0) break;
    }
    return out;
}

// Types without a case of their own are shown as hex. Up to 64 bytes appear in full; 65 bytes give
// the first 64 as 128 digits, then the size and a SHA-256 of the whole value, so long values can
// still be compared.
std::string describe(const PropValue& v, ULONG codePage) {
    ULONG type = v.type();
    switch (type) {
    case PT_UNICODE:
    case PT_STRING8: {
        std::string q = "\"";
        q += utf8(v.asString(codePage));
        q += '"';
        return q;
    }
    case PT_LONG:
    case PT_SHORT: return std::to_string(v.asLong());
    case PT_BOOLEAN: return v.asBool() ? "true" : "false";
    case PT_I8:
    case PT_CURRENCY: return std::to_string(v.asI8());
    case PT_SYSTIME: return formatTime(static_cast<std::uint64_t>(v.asI8()));
    case PT_DOUBLE:
    case PT_APPTIME:
    case PT_FLOAT: return std::to_string(v.asDouble());
    default: {
        if (v.data.size() <= 64) return hex(v.data);
        return hex(Bytes(v.data.begin(), v.data.begin() + 64)) + "... (" + std::to_string(v.data.size()) +
               " bytes, sha256 " + sha256Hex(v.data) + ")";
    }
    }
}

} // namespace msgstore::tool
