#pragma once
// Helpers of the duvamsg tool: logon, folder paths ("Store\Folder\Sub"), hex, times, output.
#include <string>
#include <vector>

#include "msgstore/core/ComObject.h"
#include "msgstore/core/PropValue.h"

namespace msgstore::tool {

struct ToolError {
    HRESULT hr;
    std::string what;
};

// Throws ToolError when `hr` failed.
void check(HRESULT hr, const std::string& what);

class ToolSession {
public:
    explicit ToolSession(const std::u16string& profile);
    mapi::IMAPISession* session() const { return session_.get(); }
    // Opens a store by display name.
    ComPtr<mapi::IMsgStore> store(const std::u16string& name);
    // The folder named by a path: one component is the store's IPM subtree.
    ComPtr<mapi::IMAPIFolder> folder(const std::u16string& path);
    // Opens a message or folder by entry id.
    ComPtr<mapi::IMAPIProp> open(const Bytes& entryId, mapi::ULONG* type);

private:
    ComPtr<mapi::IMAPISession> session_;
};

std::vector<std::u16string> splitPath(const std::u16string& path);
std::string hex(const Bytes& b);
Bytes unhex(const std::string& s);  // throws ToolError on a malformed text
// "YYYY-MM-DD HH:MM[:SS]" (UTC) as file-time ticks; throws ToolError.
std::uint64_t parseTime(const std::string& s);
std::string formatTime(std::uint64_t ticks);
std::string utf8(std::u16string_view s);
std::u16string utf16(const std::string& s);
// "Name <address>" or a bare address.
void splitAddress(const std::string& s, std::u16string& name, std::u16string& address);

// Property helpers over the public interface.
std::optional<PropValue> getProp(mapi::IMAPIProp* obj, mapi::ULONG tag);
void setProps(mapi::IMAPIProp* obj, const std::vector<PropValue>& values);
std::vector<PropBag> tableRows(mapi::IMAPITable* table, const std::vector<mapi::ULONG>& columns);
// A value as text for dumps.
std::string describe(const PropValue& v, mapi::ULONG codePage = 1252);

} // namespace msgstore::tool
