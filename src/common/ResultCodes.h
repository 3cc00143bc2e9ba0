#pragma once
// The product's own result codes. Win32 errors travel as 0x8007xxxx (platform/error/HResult.h).
#include "platform/error/HResult.h"

// Engine, per-task log and restore points.
constexpr HRESULT E_SYNC_BAD_DIRECTION = makeHResult(0x87100001u);
constexpr HRESULT E_SYNC_BAD_ACTION = makeHResult(0x87100002u);
constexpr HRESULT E_SYNC_TYPE_CLASH = makeHResult(0x87100003u);
constexpr HRESULT E_LOG_OPEN_FAILED = makeHResult(0x87100006u);
constexpr HRESULT E_LOG_CLOSE_FAILED = makeHResult(0x87100007u);
constexpr HRESULT E_RESTORE_POINT_HEADER = makeHResult(0x87100009u);
constexpr HRESULT E_PARENT_NOT_FOUND = makeHResult(0x87100010u);
constexpr HRESULT E_PAIR_NOT_FOUND = makeHResult(0x87100011u);
constexpr HRESULT E_RESTORE_TOO_SMALL = makeHResult(0x87100014u);
constexpr HRESULT E_RESTORE_FULL = makeHResult(0x87100015u);

// Settings folders and the task store.
constexpr HRESULT E_SETTINGS_NO_APPDATA = makeHResult(0x87200000u);
constexpr HRESULT E_SETTINGS_CREATE_FOLDER = makeHResult(0x87200001u);
constexpr HRESULT E_TASK_DELETE_FILE = makeHResult(0x87200002u);
constexpr HRESULT E_TASK_RENAME_SNAPSHOT = makeHResult(0x87200004u);
constexpr HRESULT E_TASK_WRITE_COUNTER = makeHResult(0x87200009u);
constexpr HRESULT E_TASK_BAD_COUNTER = makeHResult(0x87200010u);
constexpr HRESULT E_TASK_NOT_TASK_FILE = makeHResult(0x87200011u);
// The sharing server's Config.dvu could not be read as one (the task file's code).
constexpr HRESULT E_SERVER_CONFIG_FILE = makeHResult(0x87200011u);

// A shell file operation failed; its own result is in the low 16 bits.
constexpr HRESULT E_FILE_SHELL_OP = makeHResult(0x87080000u);
constexpr HRESULT E_FOLDER_SHELL_OP = makeHResult(0x87300000u);
constexpr HRESULT fileShellOpFailed(std::uint32_t r) { return makeHResult(0x87080000u | (r & 0xFFFFu)); }
constexpr HRESULT folderShellOpFailed(std::uint32_t r) { return makeHResult(0x87300000u | (r & 0xFFFFu)); }

// Network.
constexpr HRESULT E_NET_TIMEOUT = makeHResult(0x87400000u);
constexpr HRESULT E_NET_REFUSED = makeHResult(0x87400001u);
constexpr HRESULT E_NET_FAILED = makeHResult(0x87400002u);  // no operation produces it; the log has a text
constexpr HRESULT E_NET_CLOSED = makeHResult(0x87400003u);
constexpr HRESULT E_NET_LOCKED = makeHResult(0x87400004u);

// A cancelled listing returns this positive code; a stopped run 0x800704C7.
constexpr HRESULT S_CANCELLED_LISTING = static_cast<HRESULT>(1223);
constexpr HRESULT E_CANCELLED = makeHResult(0x800704C7u);
constexpr HRESULT E_ALREADY_EXISTS = makeHResult(0x800700B7u);
constexpr HRESULT E_PATH_NOT_FOUND = makeHResult(0x80070003u);
constexpr HRESULT E_FILE_NOT_FOUND = makeHResult(0x80070002u);

// A folder that still holds something: a file-system folder (Win32 145), a mail folder with
// folders or with messages (the message store's own codes).
constexpr HRESULT E_FOLDER_NOT_EMPTY = makeHResult(0x80070091u);
constexpr HRESULT E_MAIL_FOLDER_HAS_FOLDERS = makeHResult(0x80040609u);
constexpr HRESULT E_MAIL_FOLDER_HAS_MESSAGES = makeHResult(0x8004060Au);
