#pragma once
// The task operator of one task of one run: the pairing operator of the task's data type
// together with the carrying out of its pairs, which works on the operator's own state.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/operators/EmailTaskOperator.h"
#include "engine/operators/FileTaskOperator.h"
#include "engine/syncmgr/PairProcessor.h"

class CConnectionManager;

template <class Base>
class CRunOperator final : public Base {
public:
    template <class... A>
    explicit CRunOperator(const std::atomic<bool>* runStop, A&&... args)
        : Base(std::forward<A>(args)...), pairs_(bindState(runStop)) {}

    CPairProcessor& pairs() { return pairs_; }

private:
    PairRunState bindState(const std::atomic<bool>* runStop) {
        return PairRunState{this->dataAccess(),       this->stop_,           this->copyRename_,
                            this->askBeforeDelete_,   this->askBeforeOverwrite_, this->overwriteAll_,
                            this->deleteAll_,         this->restoreMode_,    this->extractMode_,
                            this->previewMode_,       this->previewWindow_,  this->restoreWindow_,
                            this->extractWindow_,     this->successLabel_,   this->failedLabel_,
                            this->createItemLabel_,   this->createFolderLabel_, this->deleteItemLabel_,
                            this->deleteFolderLabel_, this->overwriteLabel_, this->log_,
                            this->restorePoint_,      this->mainWindow_,     runStop};
    }

    // Built once the operator is complete: it refers to the operator's members.
    CPairProcessor pairs_;
};

// One operator and the view of it that carries out pairs.
struct RunOperator {
    std::unique_ptr<CTaskOperator> op;
    CPairProcessor* pairs = nullptr;
};

// What a run's operators are made with.
struct RunOperatorSeams {
    IDataAccessFactory* dataAccess = nullptr;  // null: by transfer type
    IUIStringSource* uiStrings = nullptr;      // null: the UI-string file
};

// Creates the operator of a data type: 1 files, 2 mail; any other data type gives none (and 0).
// A construction failure is logged and returned.
HRESULT createRunOperator(std::uint32_t dataType, CInterface* mainWindow, std::uint32_t transferType,
                          CConnectionManager* connection, CRestorePoint* restorePoint, const RunOperatorSeams& seams,
                          const std::atomic<bool>* runStop, RunOperator& out);
