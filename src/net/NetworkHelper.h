#pragma once
// The packet, raw-exchange, liveness and name functions that the client and the sharing server
// share. They keep no state; each connection is used by one thread at a time (another thread
// may only abort it).
//
// Every wait is cut into one-second slices; each empty slice runs the liveness check, and a
// wait with a limit fails with E_NET_TIMEOUT once more than `limit` slices passed empty. An
// aborted socket ends every wait with E_NET_CLOSED.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records/SyncItem.h"
#include "net/WireEndpoint.h"
#include "platform/error/HResult.h"
#include "platform/fs/FileVersion.h"
#include "platform/fs/PendingFile.h"
#include "platform/net/HostResolver.h"
#include "wire/ItemListReader.h"
#include "wire/Package.h"

namespace NetworkHelper {

constexpr std::int32_t kNoLimit = -1;
constexpr int kSliceMs = 1000;
// Fixed-width values are received in pieces of at most this many bytes.
constexpr std::size_t kPieceBytes = 4096;
// File bodies are received in pieces of up to this many bytes.
constexpr std::size_t kBodyPieceBytes = 1u << 20;
// A body of at most this many bytes is written together with what comes before it.
constexpr std::uint64_t kSmallBodyBytes = 64u << 10;
// File bodies below this size go to the kernel in one call (sendfile); larger ones in pieces.
constexpr std::uint64_t kTransmitFileLimit = 1ull << 32;
// A file size travels as 5 bytes.
constexpr std::uint64_t kMaxFileSize = (1ull << 40) - 1;

// A reply whose payload is a list of item records, its records read as they arrive
// (ItemListReader), never its whole payload at once. Its type is given back; an error report
// is read whole and its code given in `serverResult`. A payload that is longer than
// `maxPayload` gives `tooLong` before any of it is read, and so do the items made and the
// bytes held for a record still to come once they pass it; one that ends inside a record, or
// whose record the reader refuses, fails.
HRESULT recvItemList(const WireEndpoint& from, std::int32_t limit, std::uint32_t maxPayload, HRESULT tooLong,
                     ItemListReader& reader, std::uint8_t& type, HRESULT& serverResult);
// Writes one packet: the 13-byte header and the payload. A packet that cannot be described
// (payload above the largest length) gives E_INVALIDARG and sends nothing.
// A packet of the items' records (CDataPacker::packItemTree, full paths inside `from` with
// `as` in its place), sent a piece at a time as it is packed: the whole payload is never held.
// `length` is what CDataPacker::itemTreeBytes gave for them (at most kMaxPackagePayload). A
// failure leaves the connection out of step.
HRESULT sendItemTree(const WireEndpoint& to, std::uint8_t type, const SyncItemList& items, std::size_t length,
                     std::u16string_view from = {}, std::u16string_view as = {});
HRESULT sendPackage(const WireEndpoint& to, std::uint8_t type, const std::uint8_t* payload, std::uint32_t length);
// Reads exactly one packet: no field of the header is used before all 13 bytes are there, and
// no byte of a following packet is taken. The payload grows as its bytes arrive. A wrong magic
// gives E_FAIL, a declared length above `maxPayload` `tooLong` (the connection is useless
// then). An error report (67) puts its code into `serverResult` and returns no payload; one
// shorter than its 4 bytes gives E_FAIL.
HRESULT recvPackage(_PACKAGE& package, const WireEndpoint& from, HRESULT& serverResult, std::int32_t limit,
                    std::uint32_t maxPayload = kMaxPackagePayload, HRESULT tooLong = E_FAIL);

// Waits for writability without limit, then sends all the bytes.
HRESULT sendBuffer(const WireEndpoint& to, const void* bytes, std::size_t count);
// One sliced wait for readability, then one receive of at most `capacity` bytes. The peer's
// end gives E_NET_CLOSED.
HRESULT recvBuffer(std::int32_t limit, const WireEndpoint& from, void* buffer, std::size_t capacity,
                   std::size_t& received);
// Receives exactly `count` bytes, in receives of at most kPieceBytes.
HRESULT recvExact(std::int32_t limit, const WireEndpoint& from, void* buffer, std::size_t count);

// The sliced wait.
HRESULT verifyAndWait(const WireEndpoint& on, bool read, bool write, std::int32_t limit);
// The liveness check of the peer.
HRESULT verifyConnection(const WireEndpoint& on);
HRESULT getPeerIp(const WireEndpoint& on, platform::net::SocketAddress& peer);
// Deletes the kernel's neighbour entry of the address, so that the next ARP answer is fresh.
// A failure is logged and otherwise ignored.
void deleteArpEntry(std::uint32_t address);
// The peer's dotted IPv4 text and port (an empty text for a peer on this PC without one).
HRESULT getPeerName(const WireEndpoint& on, std::u16string& ip, std::uint16_t& port);
// Sleeps, unless `wakeFd` becomes readable first: then returns true at once.
bool sleepUnlessWoken(int ms, int wakeFd);

// The whole packet of a put or get (8, 16) naming `path`; empty for a path too long for it.
std::vector<std::uint8_t> pathPacket(std::uint8_t type, const std::u16string& path);

// Put file (request 8), client half: the local file's body goes to `serverPath`, as one state
// of the file (transmitUnchanged). After a failure `intact` tells whether the connection is
// still in step (nothing was sent, or the server refused the path in its first word); after
// any other failure it is useless.
HRESULT sendFile(const std::u16string& localPath, const WireEndpoint& to, const std::u16string& serverPath,
                 bool& intact, std::uint64_t pieceThreshold = kTransmitFileLimit);
// The same with the local file opened by the caller's `open` (where it may be reached is the
// caller's to decide), and `after` sent with the body's end, before "done" is awaited: the next
// request (the put's stamp), whose reply is then the caller's to read.
using SourceOpener = std::function<HRESULT(platform::UniqueFd& file)>;
// Opens the file at a path to read.
SourceOpener fileAt(const std::u16string& path);
HRESULT sendFileFrom(const SourceOpener& open, const WireEndpoint& to, const std::u16string& serverPath, bool& intact,
                     const std::vector<std::uint8_t>& after = {}, std::uint64_t pieceThreshold = kTransmitFileLimit);
// Get file (request 16), client half: the body is received into a temp file beside the local
// path and renamed into place (as `commit` says) only after its last byte; a failed get leaves
// no file and whatever stood at the path as it was. `written` receives the path the file took.
// `intact` as for sendFile; a local write or rename failure after the whole body was read is
// reported to the server in place of the done word (the server then ends the connection).
HRESULT getFile(const std::u16string& serverPath, const WireEndpoint& from, const std::u16string& localPath,
                const platform::fs::CommitOptions& commit, std::u16string& written, bool& intact);
// The same with the pending file made by the caller's `make` once a body follows; `written`
// is then what the pending file reports it took.
using TargetMaker = std::function<HRESULT(platform::fs::PendingFile& file)>;
// Makes the pending file of a path (PendingFile::create).
TargetMaker pendingAt(const std::u16string& path, bool replace);
HRESULT getFileInto(const std::u16string& serverPath, const WireEndpoint& from, const TargetMaker& make,
                    const platform::fs::CommitOptions& commit, std::u16string& written, bool& intact);
// The same with the body written at the end of the caller's open file `fd`, which the caller
// then makes durable and puts in place (or drops); `size` receives the body's size. A body of
// more than `keepAtMost` bytes is read and answered "done" without a byte of it written: the
// connection stays in step and the result is 0x800700DF.
HRESULT getFileBody(const std::u16string& serverPath, const WireEndpoint& from, int fd, std::uint64_t keepAtMost,
                    std::uint64_t& size, bool& intact);

// A body is sent as one state of its file: its last piece is read before the rest is checked
// against the state the file had when it was opened (FileVersion.h) and sent only when the
// file kept it, so a file written meanwhile never arrives whole. The sender then ends the
// connection instead, which makes the receiver drop what it got; the sender's result is
// sourceChanged(), as a local copy's is.
HRESULT sourceChanged();
// Whether the name of the file sent still leads to the open file `fd` (not another put there).
using SourceCheck = std::function<bool(int fd)>;
// The entry `name` of the open folder (not followed when a link).
SourceCheck stillAt(int folderFd, const std::u16string& name);
// The file that `open` opens again.
SourceCheck reopenedBy(const SourceOpener& open);
// Whether the open file `fd`, every byte of it read, is still in the state `opened` (and,
// when `stillNamed` is given, still under its name): only then may its last byte go.
bool keptVersion(int fd, const platform::fs::FileVersion& opened, const SourceCheck& stillNamed);
// transmitFile as above, of the `opened.size` bytes the file had in the state `opened`.
HRESULT transmitUnchanged(int fileFd, const WireEndpoint& to, const platform::fs::FileVersion& opened,
                          const SourceCheck& stillNamed, std::uint64_t pieceThreshold = kTransmitFileLimit);
// Reads the whole body of a small file (`size` bytes) to the end of `out`; false (nothing
// appended) when it cannot be read whole. The caller checks the state
// (keptVersion) before it sends the bytes.
bool appendBody(int fileFd, std::uint64_t size, std::vector<std::uint8_t>& out);

// The pieces of the raw exchange.
// The 5-byte size, the body and then `after` (a small body and what follows in one write),
// the body as one state of its file as transmitUnchanged sends it: a small one that changed
// while it was read is not sent at all (sourceChanged()).
HRESULT sendSizeAndBody(const WireEndpoint& to, int fileFd, const platform::fs::FileVersion& opened,
                        const SourceCheck& stillNamed, const std::vector<std::uint8_t>& after = {},
                        std::uint64_t pieceThreshold = kTransmitFileLimit);
HRESULT transmitFile(int fileFd, const WireEndpoint& to, std::uint64_t size,
                     std::uint64_t pieceThreshold = kTransmitFileLimit);
// Receives a body of `size` bytes into the pending file, in large pieces, its data going on
// to the disk as it comes (WriteBehind.h). Bytes are written only while
// `writeResult` holds success (the caller starts it with S_OK, or with the failure to make the
// file); a write failure does not stop the receive, so the stream stays in step. A receive
// failure is returned at once.
HRESULT receiveFileData(platform::fs::PendingFile& file, const WireEndpoint& from, std::uint64_t size,
                        HRESULT& writeResult);
// The same into the open file `fd`, each piece written by `write`.
using BodyWriter = std::function<HRESULT(const std::uint8_t* data, std::size_t size)>;
HRESULT receiveFileData(int fd, const BodyWriter& write, const WireEndpoint& from, std::uint64_t size,
                        HRESULT& writeResult);
// Only `expected` is a good value; a negative value is returned as the result; any other
// value gives E_FAIL.
HRESULT recvAck(const WireEndpoint& from, std::int32_t expected);
HRESULT sendDoneAck(const WireEndpoint& to);
HRESULT sendInt32(const WireEndpoint& to, std::int32_t value);
HRESULT recvInt32(const WireEndpoint& from, std::int32_t& value);
// A size of 2^40 bytes or more cannot travel: ERROR_FILE_TOO_LARGE, nothing sent.
HRESULT sendFileSize(const WireEndpoint& to, std::uint64_t size);
HRESULT recvFileSize(std::uint64_t& size, const WireEndpoint& from);

// The server halves of 8 and 16. A path whose file cannot be made or opened is refused in the
// first word (the connection stays); any later failure is returned and ends the connection.
HRESULT serveUpload(const WireEndpoint& on, const std::u16string& path);
HRESULT serveDownload(const std::u16string& path, const WireEndpoint& on);
// The same once the caller has made the pending file or opened the file (where and how it may
// be reached is the caller's to decide): the exchange from the first word "ready" on. After
// the upload's last byte `finish` takes the file (by default it is committed at once); on any
// failure it stays uncommitted. A file that could not be written or finished (a full disk:
// 0x80070070) is told to the client in place of the last word "done".
using UploadFinisher = std::function<HRESULT(platform::fs::PendingFile& file, std::uint64_t size)>;
HRESULT serveUploadInto(const WireEndpoint& on, platform::fs::PendingFile& file, const UploadFinisher& finish);
// The first word of a download goes with its size (and a small body) in one write. The body is
// sent as one state of its file (transmitUnchanged), its name looked at again too when
// `stillNamed` is given.
HRESULT serveDownloadFrom(int fileFd, const WireEndpoint& on, const SourceCheck& stillNamed = {});

// The first IPv4 address of a host name, looked up whole (one trailing line feed dropped).
HRESULT convertHostnametoIP(const std::u16string& host, std::u16string& ip,
                            platform::net::IHostResolver& resolver = platform::net::systemResolver());
// The host name of a dotted IPv4 address; E_FAIL for a text that is no such address.
HRESULT convertIPtoHostname(const std::u16string& ip, std::u16string& host,
                            platform::net::IHostResolver& resolver = platform::net::systemResolver());

} // namespace NetworkHelper
