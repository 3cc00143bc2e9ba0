#pragma once
// What a run listed on a server stands for what is there only while the run holds the shared
// folder's lock. A connection that was made again held no lock in between (the server let it
// go with the old connection), and another client may have changed the folder meanwhile. So
// after a new connection nothing is carried out on the strength of the old listing alone: the
// first item that needs it lists the folder afresh (once per connection), and every operation
// that acts on a server item as it was listed compares the item with that listing first: a
// listed item must still be there as listed (its kind; a file also its size and last-write
// time), a file to be made must still be missing. One that differs fails with
// kErrorSourceChanged and is left as it is. Nothing is asked of the server on the connection a
// folder was listed on.
//
// A folder is compared by its kind alone: the run's own changes inside it change its time. It
// is deleted only once empty, so whatever another client put into it stays anyway.
//
// A run that carries out what an earlier listing found (a previewed sync, its preview's, taken
// under a lock let go since) has no listing of its own: the folder counts as listed on none of
// its connections, so it is listed afresh before the first item that needs it, and again after
// each new connection.
//
// A file this run put on a connection that ended before the put was confirmed (a row of puts
// cut short) may be there as the run left it: a file of that size at that place is taken as
// the run's own.
//
// Every call holds the connection (CConnectionManager::hold). A caller that acts on the answer
// holds it from before the call to the end of its own exchanges, so that no request of another
// thread makes the connection again in between.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

class CConnectionManager;

class ListingCheck {
public:
    // A server item as the run knew it when it decided what to do with it.
    struct Listed {
        std::u16string fullPath;   // the remote form
        bool there = false;        // listed; else a place where a file is to be made
        bool folder = false;
        std::uint64_t size = 0;
        KVFILETIME time{};
        // An item that has a relative path was listed; one without is a target the engine
        // made up for a copy, where nothing was listed.
        static Listed of(const _DUVA_SYNC_ITEM& item);
    };

    explicit ListingCheck(CConnectionManager& manager);

    // The remote folder `root` was listed just now, on the connection held.
    void listed(const std::u16string& root);
    // The items of the remote folder `root` come from a listing taken before this connection.
    void listedBefore(const std::u16string& root);
    // S_OK when the item's folder was listed on the connection there is now, or the item is
    // still as listed (an item outside every listed folder is not compared);
    // kErrorSourceChanged when it is not; else why the connection or the fresh listing failed.
    HRESULT check(const Listed& item);
    // A file of `size` bytes was put at `fullPath` (the remote form), and the connection ended
    // before the put was confirmed.
    void mayHavePut(const std::u16string& fullPath, std::uint64_t size);

private:
    struct Seen {
        bool folder = false;
        std::uint64_t size = 0;
        KVFILETIME time{};
    };
    struct Root {
        std::u16string host;
        std::u16string path;               // on the server, in its plain form
        // The connection (CConnectionManager::connections) it was listed on; 0 for none.
        std::uint64_t listedOn = 0;
        std::uint64_t seenOn = 0;          // the one `seen` was listed on; 0 for none
        std::unordered_map<std::u16string, Seen> seen;   // relative path -> as listed afresh
    };

    void remember(const std::u16string& root, std::uint64_t listedOn);
    // The listed folder that holds the path (the innermost), and the path below it; null when
    // none does.
    Root* rootOf(const std::u16string& fullPath, std::u16string& below);
    HRESULT listAfresh(Root& root);
    bool same(const Listed& item, const Root& root, const std::u16string& below) const;

    CConnectionManager& manager_;
    std::vector<Root> roots_;
    std::unordered_map<std::u16string, std::uint64_t> puts_;   // full path -> size put, unconfirmed
};
