/*
 * Supplies the do-nothing bodies that let a window override only the slots it takes part in. The
 * conflict slots leave the record as it came, so with the record's default choice of 0 an
 * unanswered question counts as skip. A success code therefore does not show that anyone answered.
 */
#include "engine/interfaces/Interface.h"

// The destructor is pure only to keep the class abstract; derived destructors still call it, so it
// needs a body.
CInterface::~CInterface() = default;

HRESULT CInterface::confirmDelete(_DUVA_DELETE_CONFLICT*) { return S_OK; }
HRESULT CInterface::confirmOverwrite(_DUVA_OVERWRITE_CONFLICT*) { return S_OK; }
platform::window::WindowHandle CInterface::getWindowHandle() { return {}; }
HRESULT CInterface::showPreviewResult(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return S_OK; }
HRESULT CInterface::updatePreviewProgress(_DUVA_PAIR_PROGRESS) { return S_OK; }
HRESULT CInterface::addPreviewTasks(TaskContextList*) { return S_OK; }
HRESULT CInterface::finishPreviewedSync(std::int32_t) { return S_OK; }
HRESULT CInterface::confirmPreviewDelete(_DUVA_DELETE_CONFLICT*) { return S_OK; }
HRESULT CInterface::confirmPreviewOverwrite(_DUVA_OVERWRITE_CONFLICT*) { return S_OK; }
HRESULT CInterface::updateRestoreProgress(std::int32_t) { return S_OK; }
HRESULT CInterface::loadRestorePoints() { return S_OK; }
HRESULT CInterface::finishRestore(std::int32_t) { return S_OK; }
HRESULT CInterface::removeRestorePointItem(std::int64_t) { return S_OK; }
HRESULT CInterface::addFoundHost(std::u16string, std::u16string) { return S_OK; }
HRESULT CInterface::addPreviewPairs(SyncPairList*) { return S_OK; }
HRESULT CInterface::updateSaveProgress(std::int32_t, std::intptr_t) { return S_OK; }
HRESULT CInterface::finishSave(std::int32_t) { return S_OK; }
