/*
 * Runs the logic of a dialog that picks a folder on another PC, chosen from a list of found
 * servers or by a typed address. The finder queues hosts through addFoundHost and onMessage moves
 * them into the rows; onConnect starts a thread that connects, shakes hands and opens the browser,
 * then posts one closing message back to the window. The finds queue has its own lock, while a
 * second one guards the cancel flag and the outcome shared with the connect thread. Ending always
 * goes in the order flag, disconnect, wait for the thread, stop the finder. getRemoteFolder gives
 * a path only after a folder was chosen.
 */
#include "client/core/RemoteFolderModel.h"

#include "client/core/RemoteDialogIds.h"
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ClientPort.h"
#include "net/ConnectionManager.h"
#include "net/NetworkHelper.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"

namespace pw = platform::window;
using namespace remote_dialog;

RemoteFolderModel::RemoteFolderModel(IDialogItems& items, pw::WindowHandle owner, RemoteFolderSeams seams)
    : items_(items),
      owner_(owner),
      seams_(std::move(seams)),
      strings_(u"DLG_REMOTE"),
      prompt_(strings_, owner),
      connection_(std::make_unique<CConnectionManager>(seams_.connection)) {}

RemoteFolderModel::~RemoteFolderModel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the disconnect, so a thread between two network steps sees it at its next
        // check and gives up.
        cancelled_ = true;
    }
    // Disconnecting comes before the wait: a connect or handshake still blocked on the network
    // would otherwise hold the wait up.
    connection_->disconnect();
    thread_.waitServingMessages();
    // The finder calls back into this object, so it is stopped before the members it uses go.
    stopFinder();
}

void RemoteFolderModel::initDialog() {
    finder_ = std::make_unique<CHostfinder>(this, seams_.finder);
    LOG_IF_FAILED(u" (CRemoteFolderDialog::OnInitDialog)", finder_->start(seams_.port ? seams_.port() : getClientPort()));
    mode_ = 0;
    items_.setCheck(IDC_RADIO_SELECT, 1);
    items_.setCheck(IDC_RADIO_INPUT, 0);
    applyModeState();
}

void RemoteFolderModel::stopFinder() {
    if (!finder_) return;
    LOG_IF_FAILED(u" (CRemoteFolderDialog::stopFinder)", finder_->stop());
    finder_.reset();
}

HRESULT RemoteFolderModel::addFoundHost(std::u16string ip, std::u16string hostName) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(foundMutex_);
        // Only the find that makes the queue non-empty posts. Of three finds arriving before the
        // window handles the message, the first posts and the other two just join the queue; the
        // handler empties it, so the next find posts again.
        first = found_.empty();
        found_.push_back({std::move(ip), std::move(hostName)});
    }
    // One message takes every find queued before it is handled.
    if (first) pw::postMessage(owner_, WM_REMOTE_HOST_FOUND, 0, 0);
    return S_OK;
}

// Reading the flag resets it, so one change is reported to one caller only.
bool RemoteFolderModel::takeRowsChanged() {
    const bool changed = rowsChanged_;
    rowsChanged_ = false;
    return changed;
}

// Derives the enabled state from mode_, connecting_ and ending_, so it has to run after a change
// to them. Idle in mode 1, the address field and Connect are on while the list and Refresh are
// off; while connecting, only Cancel stays on.
void RemoteFolderModel::applyModeState() {
    const bool list = mode_ == 0;
    items_.enableItem(IDC_REFRESH, list && !connecting_);
    items_.enableItem(IDC_SERVER_LIST, list && !connecting_);
    items_.enableItem(IDC_ADDRESS, !list && !connecting_);
    items_.enableItem(IDC_CONNECT, !connecting_);
    for (std::int32_t id : {IDC_RADIO_SELECT, IDC_RADIO_INPUT}) items_.enableItem(id, !connecting_);
    // Cancel stays available in every mode.
    items_.enableItem(IDC_CANCEL, !ending_);
}

void RemoteFolderModel::onMode(std::int32_t mode) {
    if (connecting_ || ending_) return;
    items_.setCheck(IDC_RADIO_SELECT, mode == 0 ? 1 : 0);
    items_.setCheck(IDC_RADIO_INPUT, mode == 1 ? 1 : 0);
    // A choice belongs to its mode: switching drops it, while clicking the current mode again
    // keeps the selected server.
    if (mode != mode_) {
        chosenAddress_.clear();
        chosenHost_.clear();
        items_.selectIndex(IDC_SERVER_LIST, -1);
    }
    mode_ = mode;
    applyModeState();
}

void RemoteFolderModel::onRefresh() {
    if (connecting_ || ending_) return;
    rows_.clear();
    rowsChanged_ = true;
    chosenAddress_.clear();
    chosenHost_.clear();
    {
        std::lock_guard<std::mutex> lock(foundMutex_);
        found_.clear();
    }
    if (finder_) {
        LOG_IF_FAILED(u" (CRemoteFolderDialog::onRefresh)", finder_->stop());
        LOG_IF_FAILED(u" (CRemoteFolderDialog::onRefresh)", finder_->start(seams_.port ? seams_.port() : getClientPort()));
    }
    items_.enableItem(IDC_REFRESH, true);
}

void RemoteFolderModel::onListClick(std::int32_t row) {
    if (connecting_) return;
    if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
        chosenAddress_ = rows_[row].ip;
        chosenHost_ = rows_[row].hostName;
    } else {
        // A click outside the rows drops the choice, so Connect in list mode then asks for a
        // server instead of using the old one.
        chosenAddress_.clear();
        chosenHost_.clear();
    }
}

void RemoteFolderModel::onAddressField(std::int32_t field, std::int32_t value) {
    if (field < 0 || field > 3) return;
    // An out-of-range value is kept as -1, so 256 makes addressText refuse the whole address
    // rather than be clipped to 255.
    fields_[field] = value < 0 || value > 255 ? -1 : value;
}

bool RemoteFolderModel::addressText(const std::array<std::int32_t, 4>& fields, std::u16string& text) {
    bool allZero = true;
    for (std::int32_t f : fields) {
        if (f < 0 || f > 255) return false;
        if (f != 0) allZero = false;
    }
    if (allZero) return false;
    text = platform::format(u"%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
    return true;
}

void RemoteFolderModel::onConnect() {
    if (connecting_ || ending_) return;
    if (mode_ == 1) {
        std::u16string typed;
        if (!addressText(fields_, typed)) {
            prompt_.show(u"DLG_REMOTE_MSG1", pw::MB_OK | pw::MB_ICONEXCLAMATION);
            return;
        }
        chosenAddress_ = typed;
        chosenHost_.clear();
    } else if (chosenAddress_.empty()) {
        prompt_.show(u"DLG_REMOTE_MSG2", pw::MB_OK | pw::MB_ICONINFORMATION);
        return;
    }
    // The thread works on its own copy, so later changes to the choice in the dialog don't reach
    // it.
    Job job{chosenAddress_, chosenHost_, browseType_, seams_.port ? seams_.port() : getClientPort()};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = false;
    }
    // An earlier thread has posted its last message; it is joined before the next starts.
    if (thread_.start([this, job] { connectProc(job); }) != 0) {
        LOG_ERR(u" (CRemoteFolderDialog::onConnect)", u"The connect thread could not be started");
        return;
    }
    // Set only once the thread runs; a failed start leaves the dialog usable for another try.
    connecting_ = true;
    applyModeState();
}

void RemoteFolderModel::onSetupLink() {
    if (seams_.showSetup) seams_.showSetup();
}

bool RemoteFolderModel::isCancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

void RemoteFolderModel::failed(ConnectFailure failure) {
    connection_->disconnect();
    // A cancel turns whatever failure it caused into Silent, so aborting the socket doesn't bring
    // up an error box.
    pw::postMessage(owner_, WM_REMOTE_CONNECT_FAILED, static_cast<std::uintptr_t>(isCancelled() ? ConnectFailure::Silent : failure), 0);
}

void RemoteFolderModel::connectProc(Job job) {
    constexpr const char16_t* kMethod = u" (CRemoteFolderDialog::_connectProc)";
    if (isCancelled()) return failed(ConnectFailure::Silent);
    HRESULT hr = connection_->connectToServer(job.address, job.port, 1);
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        return failed(ConnectFailure::Failed);
    }
    // A Cancel that came before the socket existed had nothing to abort.
    if (isCancelled()) return failed(ConnectFailure::Silent);
    std::int32_t accepted = 0;
    hr = connection_->handshakeToServer(accepted);
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        return failed(hr == E_NET_TIMEOUT ? ConnectFailure::TimedOut : ConnectFailure::Failed);
    }
    if (!accepted) return failed(ConnectFailure::Refused);
    if (job.hostName.empty()) {
        std::u16string name;
        const HRESULT lookup = seams_.resolver ? NetworkHelper::convertIPtoHostname(job.address, name, *seams_.resolver)
                                               : NetworkHelper::convertIPtoHostname(job.address, name);
        // A failed or empty name lookup falls back to the address, which then serves as the host
        // part of the path.
        job.hostName = SUCCEEDED(lookup) && !name.empty() ? name : job.address;
    }
    if (isCancelled()) return failed(ConnectFailure::Silent);
    RemoteBrowseResult chosen;
    hr = seams_.browse ? seams_.browse(RemoteBrowseRequest{job.browseType, job.hostName, connection_.get()}, chosen) : E_NOTIMPL;
    if (FAILED(hr)) {
        // The browser could not open: back to choosing, as after any failed connect.
        LOG_FAILED(kMethod, hr);
        return failed(ConnectFailure::Failed);
    }
    // A successful result carries the button that closed the browser. Anything but IDOK posts 0,
    // which ends this dialog as a cancel.
    const bool ok = hr == static_cast<HRESULT>(pw::IDOK);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the message is posted, so the handler finds the outcome complete.
        outcome_ = ok ? chosen : RemoteBrowseResult{};
        outcomeHost_ = job.hostName;
    }
    pw::postMessage(owner_, WM_REMOTE_BROWSE_DONE, ok ? 1 : 0, 0);
}

void RemoteFolderModel::endConnecting() {
    // Cleared before the wait, so a further closing message handled meanwhile is ignored.
    connecting_ = false;
    thread_.waitServingMessages();
}

bool RemoteFolderModel::onMessage(const pw::Message& msg) {
    switch (msg.message) {
    case WM_REMOTE_HOST_FOUND: {
        std::vector<FoundHost> found;
        {
            std::lock_guard<std::mutex> lock(foundMutex_);
            found.swap(found_);
        }
        for (FoundHost& host : found) {
            bool known = false;
            // Rows are unique by address. Each accepted host joins rows_ at once, so duplicates
            // within one batch are caught too.
            for (const FoundHost& row : rows_) known = known || row.ip == host.ip;
            if (known) continue;
            rows_.push_back(std::move(host));
            rowsChanged_ = true;
        }
        return true;
    }
    case WM_REMOTE_CONNECT_FAILED: {
        // During a Cancel the thread is waited for there.
        if (!connecting_ || ending_) return true;
        endConnecting();
        const auto failure = static_cast<ConnectFailure>(msg.wParam);
        if (failure != ConnectFailure::Silent && !isCancelled())
            prompt_.show(platform::format(u"DLG_REMOTE_MSG%d", static_cast<int>(failure)), pw::MB_OK | pw::MB_ICONERROR);
        chosenAddress_.clear();
        chosenHost_.clear();
        items_.selectIndex(IDC_SERVER_LIST, -1);
        applyModeState();
        return true;
    }
    case WM_REMOTE_BROWSE_DONE: {
        if (!connecting_ || ending_) return true;
        endConnecting();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = outcome_;
            resultHost_ = outcomeHost_;
        }
        if (msg.wParam == 1) {
            chosen_ = true;
            ending_ = true;
            connection_->disconnect();
            stopFinder();
            items_.endDialog(pw::IDOK);
        } else {
            onCancel();
        }
        return true;
    }
    default: return false;
    }
}

void RemoteFolderModel::onCancel() {
    if (ending_) return;
    // Set first: a second Cancel or a late thread message handled during the wait below returns at
    // once.
    ending_ = true;
    items_.enableItem(IDC_CANCEL, false);
    items_.setCloseBlocked(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    // The connect or handshake under way fails at once; its thread posts nothing that is shown.
    connection_->disconnect();
    thread_.waitServingMessages();
    connecting_ = false;
    stopFinder();
    items_.setCloseBlocked(false);
    items_.endDialog(pw::IDCANCEL);
}

HRESULT RemoteFolderModel::getRemoteFolder(std::u16string& path, std::int32_t& kind, _FOLDER_ICON& icon) const {
    // Host "PC1" and path "Docs" give "\\PC1\Docs"; without a confirmed choice the path comes back
    // empty, still with S_OK.
    path = chosen_ && !result_.path.empty() ? u"\\\\" + resultHost_ + u"\\" + result_.path : std::u16string();
    kind = result_.kind;
    icon = result_.icon;
    return S_OK;
}
