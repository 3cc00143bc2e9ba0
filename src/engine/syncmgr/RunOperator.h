#pragma once
// The task operator of one task of one run: the pairing operator of the task's data type
// together with the pair processor that carries its pairs out on the operator's run state.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/operators/EmailTaskOperator.h"
#include "engine/operators/FileTaskOperator.h"
#include "engine/syncmgr/PairProcessor.h"

class CConnectionManager;

// One operator and the processor that carries out its pairs on the operator's run state
// (declared after the operator, so it goes first).
struct RunOperator {
    std::unique_ptr<CTaskOperator> op;
    std::unique_ptr<CPairProcessor> pairs;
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
