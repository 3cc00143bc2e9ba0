#pragma once
// The numbers of the wire protocol that the client and the sharing server share: the packet
// magic, the request and reply codes, and the discovery texts.
#include <cstddef>
#include <cstdint>

// The first word of every packet, and the default port of the server and of discovery.
constexpr std::uint32_t PACKAGE_MAGIC = 6796;
constexpr std::uint16_t DEFAULT_SERVER_PORT = 6796;

// Request and reply codes; the first of a pair is for files, the second for mail.
enum : std::uint8_t {
    PKG_HANDSHAKE_REQUEST = 6,
    PKG_HANDSHAKE_REPLY = 7,
    PKG_PUT_FILE_REQUEST = 8,
    PKG_GET_FILE_REQUEST = 16,
    PKG_SHARE_FOLDERS_REQUEST = 18,
    PKG_SHARE_FOLDERS_REPLY = 19,
    PKG_FOLDERS_REQUEST = 20,
    PKG_FOLDERS_REPLY = 21,
    PKG_ITEM_LIST_REQUEST = 23,
    PKG_ITEM_LIST_REPLY = 24,
    PKG_DELETE_ITEM_REQUEST = 32,
    PKG_DELETE_ITEM_REPLY = 33,
    PKG_BACKUP_ITEM_REQUEST = 35,
    PKG_BACKUP_ITEM_REPLY = 36,
    PKG_EMAIL_FOLDERS_REQUEST = 38,
    PKG_EMAIL_ITEM_LIST_REQUEST = 41,
    PKG_EMAIL_DELETE_ITEM_REQUEST = 50,
    PKG_EMAIL_BACKUP_ITEM_REQUEST = 53,
    PKG_EXPORT_EMAIL_REQUEST = 56,
    PKG_EXPORT_EMAIL_REPLY = 57,
    PKG_IMPORT_EMAIL_REQUEST = 64,
    PKG_IMPORT_EMAIL_REPLY = 65,
    PKG_ERROR_REPORT = 67,
    PKG_CREATE_FOLDER_REQUEST = 68,
    PKG_EMAIL_CREATE_FOLDER_REQUEST = 69,
    PKG_DELETE_FOLDER_REQUEST = 70,
    PKG_EMAIL_DELETE_FOLDER_REQUEST = 71,
    PKG_CREATE_FOLDER_REPLY = 72,
    PKG_DELETE_FOLDER_REPLY = 73,
    PKG_CHECK_FOLDER_EXIST_REQUEST = 80,
    PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST = 81,
    PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY = 83,
    PKG_COPY_ITEM_REQUEST = 84,
    PKG_EMAIL_COPY_ITEM_REQUEST = 85,
    PKG_COPY_ITEM_REPLY = 86,
    PKG_SET_FILE_WRITE_TIME_REQUEST = 87,
    PKG_SET_FILE_WRITE_TIME_REPLY = 88,
    PKG_LOCK_SHARE_FOLDER_REQUEST = 89,
    PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST = 96,
    PKG_LOCK_SHARE_FOLDER_REPLY = 97,   // also the answer to 80
    PKG_UNLOCK_SHARE_FOLDER_REQUEST = 98,
    PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST = 99,
    PKG_UNLOCK_SHARE_FOLDER_REPLY = 100,
    PKG_ADD_RESTORE_SIZE_REQUEST = 101,
    PKG_GET_RESTORE_SIZE_REQUEST = 102,
    PKG_ADD_RESTORE_SIZE_REPLY = 103,
    PKG_GET_RESTORE_SIZE_REPLY = 104,
    PKG_GET_RESTORE_ROOT_REQUEST = 105,
    PKG_GET_RESTORE_ROOT_REPLY = 112,
    PKG_DELETE_RECURSIVE_FOLDER_REQUEST = 113,
    PKG_DELETE_RECURSIVE_FOLDER_REPLY = 114,
    PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST = 115,
    PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY = 116,
};

// The raw exchange of puts and gets: the ready and done acknowledgements.
constexpr std::int32_t RAW_ACK_READY = 0;
constexpr std::int32_t RAW_ACK_DONE = 5;

// The discovery datagram of a client (sent without a terminator; the server does not read it)
// and the identity text that starts every server's answer, followed by "+" and its host name.
constexpr const char* DISCOVERY_DATAGRAM = "Client: BRIMVALE Duvanel.";
constexpr const char* SERVER_ID_TAG = "BRIMVALE-KESTROM-SHARE-SERVER-7C41E9";
constexpr std::size_t SERVER_ID_TAG_LENGTH = 36;
