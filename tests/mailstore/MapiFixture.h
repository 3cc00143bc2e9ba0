#pragma once
// A mail environment per test, the session ended after each, and helpers over listed records.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MailTestEnv.h"
#include "mailstore/Mapi.h"

namespace mailtest {

// Frees a listing whatever the test does.
struct Listing {
    explicit Listing(CMAPI& owner) : api(owner) {}
    ~Listing() { api.destoryList(list); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    CMAPI& api;
    EmailItemList list;
};

// Every record of a tree, depth first, by its path (messages: folder path + "\" + subject).
inline void flatten(const EmailItemList& list, std::map<std::string, const _DUVA_EMAIL_ITEM*>& out) {
    for (const _DUVA_EMAIL_ITEM* r : list) {
        std::string key = u8(r->kind == MAIL_KIND_MESSAGE ? r->folderPath + u"\\" + r->name : r->folderPath);
        out[key] = r;
        flatten(r->children, out);
    }
}

inline const _DUVA_EMAIL_ITEM* find(const EmailItemList& list, const std::string& path) {
    std::map<std::string, const _DUVA_EMAIL_ITEM*> all;
    flatten(list, all);
    auto it = all.find(path);
    return it == all.end() ? nullptr : it->second;
}

inline std::vector<std::string> paths(const EmailItemList& list) {
    std::vector<std::string> out;
    for (const _DUVA_EMAIL_ITEM* r : list)
        out.push_back(u8(r->kind == MAIL_KIND_MESSAGE ? r->folderPath + u"\\" + r->name : r->folderPath));
    return out;
}

class MapiTest : public ::testing::Test {
protected:
    void TearDown() override {
        CMAPI last;
        last.cleanupMapiInstance();
    }

    // Profile "Outlook" with the store "Personal".
    void personalStore() {
        env.tool({"create-profile", "Outlook"});
        env.tool({"create-store", "Outlook", "Personal"});
    }

    MailEnv env;
};

} // namespace mailtest
