#pragma once
// The task operator of a file task: the data access by transfer type, the task's filter and the
// two walks that merge two item lists, level by level, into pairs.
//
// Pairing key: the relative path, compared exactly by UTF-16 code units (file names on Linux
// differ by case). Target paths are a task folder joined with the relative path.
#include <cstdint>
#include <memory>

#include "engine/filter/SyncFilter.h"
#include "engine/operators/TaskOperator.h"

class CConnectionManager;
class IDataAccessFactory;

// Where an operator gets what it needs from; null members mean the process's own.
struct FileOperatorSeams {
    IDataAccessFactory* dataAccess = nullptr;
    IUIStringSource* uiStrings = nullptr;
};

class CFileTaskOperator : public CTaskOperator {
public:
    // Throws the result code (HRESULT) when the operator cannot be built: a missing main window,
    // a transfer type other than 1 or 2 (E_FAIL), a data access that fails, missing labels.
    CFileTaskOperator(CInterface* mainWindow, std::uint32_t transferType, CConnectionManager* connection,
                      CRestorePoint* restorePoint, const FileOperatorSeams& seams = {});
    ~CFileTaskOperator() override;

protected:
    HRESULT _enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, SyncItemList& source, SyncItemList& target,
                                 SyncPairList& pairs) override;
    HRESULT _enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, SyncItemList& items1, SyncItemList& items2,
                                SyncPairList& pairs) override;
    // Relative paths come from the data access, possibly from another PC: none may leave the
    // task's folders.
    HRESULT _checkItemList(const SyncItemList& items) override;

private:
    std::unique_ptr<CSyncFilter> filter_;
};
