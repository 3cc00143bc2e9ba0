#pragma once
// The logic of the remote folder dialog, without a window toolkit: the servers the search
// found, a listed PC or a typed address, and the connect thread that connects, makes the
// handshake, finds the host name and then has the folder browser run over the connection.
//
// The search's finds and the connect thread's outcome reach the dialog only as posted
// messages, handled on the window's thread. Connect takes a snapshot of the address and the
// host name; the thread works on it alone, and while it runs the list and the address fields
// are disabled. Cancel aborts the connection (the socket's waits end at once; no descriptor is
// closed under the thread) and waits for the thread while the window's messages go on; no
// message box follows a Cancel.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/DialogPrompt.h"
#include "common/records/FolderIcon.h"
#include "engine/interfaces/Interface.h"
#include "net/ConnectionSeams.h"
#include "net/FoundHostSink.h"
#include "net/Hostfinder.h"
#include "platform/error/HResult.h"
#include "platform/window/Message.h"
#include "platform/window/WindowHandle.h"
#include "platform/window/WorkerThread.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class CConnectionManager;

// What the folder browser runs on: the browse type (1 shared folders, 2 mail), the PC's host
// name and the open connection.
struct RemoteBrowseRequest {
    std::int32_t browseType = 1;
    std::u16string hostName;
    CConnectionManager* connection = nullptr;
};

// The chosen folder on the server: its path there, kind and icon record.
struct RemoteBrowseResult {
    std::u16string path;
    std::int32_t kind = 14;
    _FOLDER_ICON icon;
};

// Why a connect failed, as the message that tells it (none after a Cancel).
enum class ConnectFailure : std::uintptr_t {
    Silent = 0,
    TimedOut = 3,   // DLG_REMOTE_MSG3
    Failed = 4,     // DLG_REMOTE_MSG4
    Refused = 5,    // DLG_REMOTE_MSG5
};

struct RemoteFolderSeams {
    ConnectionSeams connection;
    HostfinderSeams finder;
    // The server port (getClientPort when empty).
    std::function<std::uint16_t()> port;
    // Reverse look-ups of the chosen address (the system's when null).
    platform::net::IHostResolver* resolver = nullptr;
    // Runs the folder browser over the open connection and waits for it, on the connect thread:
    // IDOK with the choice filled in, IDCANCEL, or a failed code when it could not be opened.
    std::function<HRESULT(const RemoteBrowseRequest&, RemoteBrowseResult&)> browse;
    // Shows where the sharing server's program is (the setup link).
    std::function<void()> showSetup;
};

struct FoundHost {
    std::u16string ip;
    std::u16string hostName;
};

class RemoteFolderModel final : public CInterface, public IFoundHostSink {
public:
    RemoteFolderModel(IDialogItems& items, platform::window::WindowHandle owner, RemoteFolderSeams seams = {});
    // A connect thread still running is aborted and waited for; the search is stopped.
    ~RemoteFolderModel() override;
    RemoteFolderModel(const RemoteFolderModel&) = delete;
    RemoteFolderModel& operator=(const RemoteFolderModel&) = delete;

    // 1 shared folders, 2 mail; before the dialog starts.
    void setBrowseType(std::int32_t type) { browseType_ = type; }
    std::int32_t browseType() const { return browseType_; }

    // Starts the search and puts the controls in mode 0.
    void initDialog();

    // From the search's thread (CInterface and IFoundHostSink alike): queued and posted.
    HRESULT addFoundHost(std::u16string ip, std::u16string hostName) override;

    // The window's notices.
    void onMode(std::int32_t mode);
    void onRefresh();
    void onListClick(std::int32_t row);
    // Field 0 to 3 of the address control: 0 to 255, -1 when emptied.
    void onAddressField(std::int32_t field, std::int32_t value);
    void onConnect();
    void onSetupLink();
    // Cancel, the close box: ends the dialog with IDCANCEL once the connect thread ended.
    void onCancel();
    // The messages of the search and the connect thread; true when it was one of them.
    bool onMessage(const platform::window::Message& msg);

    // After IDOK: "\\" + host + "\" + the folder's path on the server, kind and icon record.
    HRESULT getRemoteFolder(std::u16string& path, std::int32_t& kind, _FOLDER_ICON& icon) const;

    std::int32_t mode() const { return mode_; }
    bool connecting() const { return connecting_; }
    const std::vector<FoundHost>& rows() const { return rows_; }
    // Rows were added or removed since the last call (the window refills its list then).
    bool takeRowsChanged();
    const std::u16string& chosenAddress() const { return chosenAddress_; }
    const std::array<std::int32_t, 4>& addressFields() const { return fields_; }

    // The typed address of four fields: false when a field is empty or all four are 0.
    static bool addressText(const std::array<std::int32_t, 4>& fields, std::u16string& text);

private:
    struct Job {
        std::u16string address;
        std::u16string hostName;
        std::int32_t browseType = 1;
        std::uint16_t port = 0;
    };
    void connectProc(Job job);
    bool isCancelled();
    void failed(ConnectFailure failure);
    void applyModeState();
    void endConnecting();
    void stopFinder();

    IDialogItems& items_;
    platform::window::WindowHandle owner_;
    RemoteFolderSeams seams_;
    DialogStrings strings_;
    DialogPrompt prompt_;
    std::int32_t browseType_ = 1;
    std::unique_ptr<CConnectionManager> connection_;
    std::unique_ptr<CHostfinder> finder_;

    std::int32_t mode_ = 0;
    std::array<std::int32_t, 4> fields_{-1, -1, -1, -1};
    std::u16string chosenAddress_;
    std::u16string chosenHost_;
    std::vector<FoundHost> rows_;
    bool rowsChanged_ = false;
    bool connecting_ = false;
    bool ending_ = false;

    // The search's finds not yet taken by the window.
    std::mutex foundMutex_;
    std::vector<FoundHost> found_;

    // Guards cancelled_ and the outcome the thread hands over with its message.
    std::mutex mutex_;
    bool cancelled_ = false;
    RemoteBrowseResult outcome_;
    std::u16string outcomeHost_;

    RemoteBrowseResult result_;
    std::u16string resultHost_;
    bool chosen_ = false;
    platform::window::WorkerThread thread_;
};
