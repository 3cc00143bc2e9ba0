#pragma once
// The task operator of a mail task: the task's mail filter, the mail data access and the two
// walks that merge two mail item lists, level by level, into pairs.
//
// Pairing key: the relative path with a to z folded to A to Z (subjects and mail folder names
// compare that way). On equal keys the merge order decides: a message before a folder, and of
// two messages the later one first. Two folders, or two messages sent at exactly the same time
// (to 100 ns), form one pair that needs nothing; otherwise the item that comes first stands on
// its own, as if its name were missing on the other side, and only its cursor moves on. So a
// message is never overwritten: it is the same, copied (through a message file) or deleted.
// Target paths are a task folder, a backslash and the relative path.
#include <cstdint>
#include <memory>

#include "engine/filter/SyncFilter.h"
#include "engine/operators/TaskOperator.h"

class CConnectionManager;
class IDataAccessFactory;

// Where a mail operator gets what it needs from; null members mean the process's own.
struct MailOperatorSeams {
    IDataAccessFactory* dataAccess = nullptr;
    IUIStringSource* uiStrings = nullptr;
};

class CEmailTaskOperator : public CTaskOperator {
public:
    // Throws the result code (HRESULT) when the operator cannot be built: a missing main window,
    // a mail data access that cannot be made, missing labels.
    CEmailTaskOperator(CInterface* mainWindow, CConnectionManager* connection, CRestorePoint* restorePoint,
                       const MailOperatorSeams& seams = {});
    ~CEmailTaskOperator() override;

protected:
    HRESULT _enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, SyncItemList& source, SyncItemList& target,
                                 SyncPairList& pairs) override;
    HRESULT _enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, SyncItemList& items1, SyncItemList& items2,
                                SyncPairList& pairs) override;

private:
    // The target path of an item that goes to the folder `root`.
    std::u16string _targetPath(const std::u16string& root, const _DUVA_SYNC_ITEM& item) const;

    std::unique_ptr<CSyncFilter> filter_;
};
