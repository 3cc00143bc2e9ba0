/*
 * Finds and allots the numeric ids of named properties as rows of the names table, with a separate
 * numbering for each store. Every query is bound to the store id and runs inside guarded. A name
 * is matched by property set, kind and then its string or number, and a missing one gets a row
 * when the caller asks for creation.
 */
#include "msgstore/store/StoreNameMap.h"

#include "msgstore/store/StoreContext.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

namespace {

Bytes guidBlob(const PropName& n) { return Bytes(n.guid.begin(), n.guid.end()); }

} // namespace

std::optional<ULONG> StoreNameMap::idOf(const PropName& name, bool create) {
    std::optional<ULONG> out;
    HRESULT hr = guarded(*db_, [&]() -> HRESULT {
        SqliteDb& db = db_->db();
        // One transaction spans the search and the insert. The paths that return without commit
        // have written nothing, so leaving them uncommitted loses nothing.
        Txn t(db, create);
        const char* sql = name.isString
                              ? "SELECT id FROM names WHERE store=? AND guid=? AND kind=1 AND name=?"
                              : "SELECT id FROM names WHERE store=? AND guid=? AND kind=0 AND lid=?";
        Stmt s(db, sql);
        s.bind(1, store_).bind(2, guidBlob(name));
        if (name.isString) s.bind(3, platform::toUtf8(name.name));
        else s.bind(3, static_cast<std::int64_t>(name.lid));
        if (s.step()) {
            out = static_cast<ULONG>(s.i64(0));
            return S_OK;
        }
        if (!create) return S_OK;
        // max(id) over no rows is null, so a store without names starts at kFirstNamedId. After
        // that the new id is one above the highest: with kFirstNamedId + 2 in use it is
        // kFirstNamedId + 3, even if a lower id is free.
        Stmt next(db, "SELECT coalesce(max(id) + 1, ?) FROM names WHERE store=?");
        next.bind(1, static_cast<std::int64_t>(kFirstNamedId)).bind(2, store_);
        next.step();
        std::int64_t id = next.i64(0);
        // When the range is used up the call still succeeds but out stays empty, so the caller
        // gets the same answer as for an unknown name.
        if (id > kLastNamedId) return S_OK;
        Stmt ins(db, "INSERT INTO names(store, id, guid, kind, lid, name) VALUES(?, ?, ?, ?, ?, ?)");
        ins.bind(1, store_).bind(2, id).bind(3, guidBlob(name)).bind(4, name.isString ? 1 : 0);
        ins.bind(5, static_cast<std::int64_t>(name.isString ? 0 : name.lid));
        if (name.isString) ins.bind(6, platform::toUtf8(name.name));
        else ins.bindNull(6);
        ins.run();
        t.commit();
        out = static_cast<ULONG>(id);
        return S_OK;
    });
    if (FAILED(hr)) return std::nullopt;
    return out;
}

std::optional<PropName> StoreNameMap::nameOf(ULONG id) {
    std::optional<PropName> out;
    guarded(*db_, [&]() -> HRESULT {
        Stmt s(db_->db(), "SELECT guid, kind, lid, name FROM names WHERE store=? AND id=?");
        s.bind(1, store_).bind(2, static_cast<std::int64_t>(id));
        if (!s.step()) return S_OK;
        Bytes g = s.blob(0);
        // The copy below has no bound of its own, so a blob of another length is treated as no
        // name.
        if (g.size() != 16) return S_OK;
        PropName n;
        std::copy(g.begin(), g.end(), n.guid.begin());
        n.isString = s.i64(1) == 1;
        if (n.isString) n.name = platform::fromUtf8(s.text(3));
        else n.lid = static_cast<std::uint32_t>(s.i64(2));
        out = std::move(n);
        return S_OK;
    });
    return out;
}

std::vector<ULONG> StoreNameMap::ids() {
    std::vector<ULONG> out;
    guarded(*db_, [&]() -> HRESULT {
        Stmt s(db_->db(), "SELECT id FROM names WHERE store=? ORDER BY id");
        s.bind(1, store_);
        while (s.step()) out.push_back(static_cast<ULONG>(s.i64(0)));
        return S_OK;
    });
    return out;
}

} // namespace msgstore
