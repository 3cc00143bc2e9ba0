// The raw exchange of puts and gets: acknowledgements, the 5-byte size and the file body.
#include <algorithm>
#include <memory>
#include <span>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/WriteBehind.h"
#include "platform/net/SocketError.h"
#include "wire/PackageTypes.h"

namespace NetworkHelper {

std::vector<std::uint8_t> pathPacket(std::uint8_t type, const std::u16string& path) {
    // The path of a put or get: UTF-16LE code units and a terminating zero.
    std::vector<std::uint8_t> payload;
    payload.reserve((path.size() + 1) * 2);
    for (char16_t c : path) {
        payload.push_back(static_cast<std::uint8_t>(c));
        payload.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    payload.push_back(0);
    payload.push_back(0);
    if (payload.size() > kMaxPackagePayload) return {};
    return encodePackage(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

namespace {

HRESULT sendPathPackage(const WireEndpoint& to, std::uint8_t type, const std::u16string& path) {
    std::vector<std::uint8_t> packet = pathPacket(type, path);
    if (packet.empty()) return E_INVALIDARG;
    return sendBuffer(to, packet.data(), packet.size());
}

void putInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

void putFileSize(std::vector<std::uint8_t>& out, std::uint64_t size) {
    for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
}

// Opens a file for reading and takes its state (its size among it).
HRESULT openForSending(const SourceOpener& open, platform::fs::UniqueFd& fd, platform::fs::FileVersion& opened) {
    HRESULT hr = open(fd);
    if (FAILED(hr)) return hr;
    if (int err = platform::fs::versionOf(fd.get(), opened)) return platform::hresultFromErrno(err);
    return S_OK;
}

} // namespace

HRESULT sendInt32(const WireEndpoint& to, std::int32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return sendBuffer(to, bytes, sizeof bytes);
}

HRESULT recvInt32(const WireEndpoint& from, std::int32_t& value) {
    std::uint8_t bytes[4];
    HRESULT hr = recvExact(kNoLimit, from, bytes, sizeof bytes);
    if (FAILED(hr)) return hr;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    value = static_cast<std::int32_t>(v);
    return S_OK;
}

HRESULT recvAck(const WireEndpoint& from, std::int32_t expected) {
    std::int32_t value = 0;
    HRESULT hr = recvInt32(from, value);
    if (FAILED(hr)) return hr;
    if (value == expected) return S_OK;
    return value < 0 ? static_cast<HRESULT>(value) : E_FAIL;
}

HRESULT sendDoneAck(const WireEndpoint& to) { return sendInt32(to, RAW_ACK_DONE); }

HRESULT sendFileSize(const WireEndpoint& to, std::uint64_t size) {
    if (size > kMaxFileSize) return hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    std::uint8_t bytes[5];
    for (int i = 0; i < 5; ++i) bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    return sendBuffer(to, bytes, sizeof bytes);
}

HRESULT recvFileSize(std::uint64_t& size, const WireEndpoint& from) {
    std::uint8_t bytes[5];
    HRESULT hr = recvExact(kNoLimit, from, bytes, sizeof bytes);
    if (FAILED(hr)) return hr;
    size = 0;
    for (int i = 0; i < 5; ++i) size |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return S_OK;
}

HRESULT transmitFile(int fileFd, const WireEndpoint& to, std::uint64_t size, std::uint64_t pieceThreshold) {
    const HRESULT fileEnded = hresultFromWin32(win32::ERROR_HANDLE_EOF);
    std::uint64_t offset = 0;
    if (size < pieceThreshold) {
        // The kernel sends the body; exactly `size` bytes, whatever happens to the file meanwhile.
        while (offset < size) {
            HRESULT hr = verifyAndWait(to, false, true, kNoLimit);
            if (FAILED(hr)) return hr;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1u << 30));
            ssize_t n = to.socket.sendFile(fileFd, offset, want);
            if (n == -EAGAIN) continue;
            if (n == 0) return fileEnded;
            if (n < 0) {
                LOG_INF(u" (NetworkHelper::transmitFile)", u"Transmit File Failed (Err:%d)",
                        static_cast<int>(platform::net::win32FromSocketErrno(static_cast<int>(-n))));
                return platform::net::hresultFromSocketErrno(static_cast<int>(-n));
            }
        }
        return S_OK;
    }
    std::uint8_t piece[kPieceBytes];
    while (offset < size) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, sizeof piece));
        ssize_t n = ::pread(fileFd, piece, want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::hresultFromErrno(errno);
        }
        if (n == 0) return fileEnded;
        HRESULT hr = sendBuffer(to, piece, static_cast<std::size_t>(n));
        if (FAILED(hr)) return hr;
        offset += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

HRESULT receiveFileData(platform::fs::PendingFile& file, const WireEndpoint& from, std::uint64_t size,
                        HRESULT& writeResult) {
    return receiveFileData(
        file.fd(), [&file](const std::uint8_t* data, std::size_t n) { return file.write(data, n); }, from, size,
        writeResult);
}

HRESULT receiveFileData(int fd, const BodyWriter& write, const WireEndpoint& from, std::uint64_t size,
                        HRESULT& writeResult) {
    // Large pieces for a large body; its data goes on to the disk while more arrives.
    const std::size_t pieceBytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kBodyPieceBytes));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[pieceBytes]);
    const std::span<std::uint8_t> piece(buffer.get(), pieceBytes);
    platform::fs::WriteBehind behind(fd);
    while (size > 0) {
        std::size_t got = 0;
        HRESULT hr = recvBuffer(kNoLimit, from, piece.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.size())), got);
        if (FAILED(hr)) return hr;
        if (SUCCEEDED(writeResult)) {
            writeResult = write(piece.data(), got);
            behind.wrote(got);
        }
        size -= got;
    }
    if (SUCCEEDED(writeResult)) behind.finish();
    return S_OK;
}

SourceOpener fileAt(const std::u16string& path) {
    return [path](platform::UniqueFd& fd) {
        return platform::fs::openFile(path, true, false, platform::fs::OpenDisposition::OpenExisting, fd);
    };
}

TargetMaker pendingAt(const std::u16string& path, bool replace) {
    return [path, replace](platform::fs::PendingFile& file) { return file.create(path, replace); };
}

HRESULT sendFile(const std::u16string& localPath, const WireEndpoint& to, const std::u16string& serverPath,
                 bool& intact, std::uint64_t pieceThreshold) {
    return sendFileFrom(fileAt(localPath), to, serverPath, intact, {}, pieceThreshold);
}

HRESULT sendFileFrom(const SourceOpener& open, const WireEndpoint& to, const std::u16string& serverPath, bool& intact,
                     const std::vector<std::uint8_t>& after, std::uint64_t pieceThreshold) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::sendFile)";
    intact = false;
    platform::fs::UniqueFd file;
    platform::fs::FileVersion opened;
    HRESULT hr = openForSending(open, file, opened);
    const std::uint64_t size = opened.size;
    if (SUCCEEDED(hr) && size > kMaxFileSize) hr = hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    if (FAILED(hr)) {
        // Nothing was sent: the connection is as it was.
        intact = true;
        return LOG_FAILED(kMethod, hr);
    }
    RETURN_IF_FAILED(kMethod, sendPathPackage(to, PKG_PUT_FILE_REQUEST, serverPath));
    std::int32_t first = 0;
    RETURN_IF_FAILED(kMethod, recvInt32(to, first));
    if (first < 0) {
        intact = true;
        return LOG_FAILED(kMethod, static_cast<HRESULT>(first));
    }
    if (first != RAW_ACK_READY) return LOG_FAILED(kMethod, E_FAIL);
    // A body of a file written meanwhile stops short of its end: the server drops it.
    RETURN_IF_FAILED(kMethod, sendSizeAndBody(to, file.get(), opened, reopenedBy(open), after, pieceThreshold));
    // The server always answers the size with "ready": the body went on without waiting for it.
    RETURN_IF_FAILED(kMethod, recvAck(to, RAW_ACK_READY));
    RETURN_IF_FAILED(kMethod, recvAck(to, RAW_ACK_DONE));
    return S_OK;
}

HRESULT sendSizeAndBody(const WireEndpoint& to, int fileFd, const platform::fs::FileVersion& opened,
                        const SourceCheck& stillNamed, const std::vector<std::uint8_t>& after,
                        std::uint64_t pieceThreshold) {
    const std::uint64_t size = opened.size;
    if (size > kMaxFileSize) return hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    std::vector<std::uint8_t> head;
    head.reserve(5 + static_cast<std::size_t>(std::min<std::uint64_t>(size, kSmallBodyBytes)) + after.size());
    putFileSize(head, size);
    // A small body goes with its size, and what follows it, in one write; read whole first, so
    // that it is looked at once more before anything of it goes.
    if (size <= kSmallBodyBytes && appendBody(fileFd, size, head)) {
        if (!keptVersion(fileFd, opened, stillNamed)) return sourceChanged();
        head.insert(head.end(), after.begin(), after.end());
        return sendBuffer(to, head.data(), head.size());
    }
    HRESULT hr = sendBuffer(to, head.data(), 5);
    if (SUCCEEDED(hr)) hr = transmitUnchanged(fileFd, to, opened, stillNamed, pieceThreshold);
    if (SUCCEEDED(hr) && !after.empty()) hr = sendBuffer(to, after.data(), after.size());
    return hr;
}

HRESULT getFile(const std::u16string& serverPath, const WireEndpoint& from, const std::u16string& localPath,
                const platform::fs::CommitOptions& commit, std::u16string& written, bool& intact) {
    return getFileInto(serverPath, from, pendingAt(localPath, commit.replace), commit, written, intact);
}

namespace {

// Request 16 up to its body: the server's first word and the body's size. `intact` when the
// server refused the path in its first word.
HRESULT requestBody(const char16_t* method, const std::u16string& serverPath, const WireEndpoint& from,
                    std::uint64_t& size, bool& intact) {
    intact = false;
    RETURN_IF_FAILED(method, sendPathPackage(from, PKG_GET_FILE_REQUEST, serverPath));
    std::int32_t first = 0;
    RETURN_IF_FAILED(method, recvInt32(from, first));
    if (first < 0) {
        intact = true;
        return LOG_FAILED(method, static_cast<HRESULT>(first));
    }
    if (first != RAW_ACK_READY) return LOG_FAILED(method, E_FAIL);
    RETURN_IF_FAILED(method, recvFileSize(size, from));
    return S_OK;
}

// The last word of a get: "done", or the local failure in its place (the server then ends the
// connection, so this one is spent).
HRESULT endBody(const char16_t* method, const WireEndpoint& from, HRESULT local) {
    if (FAILED(local)) {
        sendInt32(from, local);
        return LOG_FAILED(method, local);
    }
    RETURN_IF_FAILED(method, sendDoneAck(from));
    return S_OK;
}

} // namespace

HRESULT getFileInto(const std::u16string& serverPath, const WireEndpoint& from, const TargetMaker& make,
                    const platform::fs::CommitOptions& commit, std::u16string& written, bool& intact) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::getFile)";
    std::uint64_t size = 0;
    RETURN_IF_FAILED(kMethod, requestBody(kMethod, serverPath, from, size, intact));
    // The local file is made only now that a body follows, beside its target.
    platform::fs::PendingFile file;
    HRESULT local = make(file);
    HRESULT hr = receiveFileData(file, from, size, local);
    if (FAILED(hr)) return LOG_FAILED(kMethod, hr);
    if (SUCCEEDED(local)) local = file.commit(commit);
    if (FAILED(local)) file.abandon();
    RETURN_IF_FAILED(kMethod, endBody(kMethod, from, local));
    written = file.committedPath();
    return S_OK;
}

HRESULT getFileBody(const std::u16string& serverPath, const WireEndpoint& from, int fd, std::uint64_t keepAtMost,
                    std::uint64_t& size, bool& intact) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::getFileBody)";
    size = 0;
    RETURN_IF_FAILED(kMethod, requestBody(kMethod, serverPath, from, size, intact));
    const HRESULT tooLarge = hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    HRESULT local = size > keepAtMost ? tooLarge : S_OK;
    const auto write = [fd](const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const ssize_t done = ::write(fd, data, n);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) return platform::hresultFromErrno(errno);
            data += done;
            n -= static_cast<std::size_t>(done);
        }
        return S_OK;
    };
    HRESULT hr = receiveFileData(fd, write, from, size, local);
    if (FAILED(hr)) return LOG_FAILED(kMethod, hr);
    if (local == tooLarge) {
        // Not kept, but received whole: the connection goes on.
        RETURN_IF_FAILED(kMethod, sendDoneAck(from));
        intact = true;
        return tooLarge;
    }
    return endBody(kMethod, from, local);
}

HRESULT serveUpload(const WireEndpoint& on, const std::u16string& path) {
    platform::fs::PendingFile file;
    HRESULT hr = file.create(path);
    if (FAILED(hr)) {
        LOG_FAILED(u" (NetworkHelper::serveUpload)", hr);
        return sendInt32(on, hr);
    }
    return serveUploadInto(on, file, {});
}

HRESULT serveUploadInto(const WireEndpoint& on, platform::fs::PendingFile& file, const UploadFinisher& finish) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::serveUpload)";
    RETURN_IF_FAILED(kMethod, sendInt32(on, RAW_ACK_READY));
    std::uint64_t size = 0;
    RETURN_IF_FAILED(kMethod, recvFileSize(size, on));
    RETURN_IF_FAILED(kMethod, sendInt32(on, RAW_ACK_READY));
    HRESULT written = S_OK;
    RETURN_IF_FAILED(kMethod, receiveFileData(file, on, size, written));
    if (SUCCEEDED(written)) written = finish ? finish(file, size) : file.commit();
    if (FAILED(written)) {
        // The body was read whole, so the client reads its last word now: the failure in place
        // of "done" tells it why (a full disk, say). The temp file goes first, so that what the
        // client hears is already true. The connection ends all the same.
        LOG_FAILED(kMethod, written);
        file.abandon();
        sendInt32(on, written);
        return written;
    }
    return sendDoneAck(on);
}

HRESULT serveDownload(const std::u16string& path, const WireEndpoint& on) {
    platform::fs::UniqueFd file;
    platform::fs::FileVersion opened;
    HRESULT hr = openForSending(fileAt(path), file, opened);
    if (FAILED(hr)) {
        LOG_FAILED(u" (NetworkHelper::serveDownload)", hr);
        return sendInt32(on, hr);
    }
    return serveDownloadFrom(file.get(), on);
}

HRESULT serveDownloadFrom(int fileFd, const WireEndpoint& on, const SourceCheck& stillNamed) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::serveDownload)";
    platform::fs::FileVersion opened;
    const int statErr = platform::fs::versionOf(fileFd, opened);
    HRESULT hr = statErr == 0 ? S_OK : platform::hresultFromErrno(statErr);
    const std::uint64_t size = opened.size;
    if (SUCCEEDED(hr) && size > kMaxFileSize) hr = hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        return sendInt32(on, hr);
    }
    // The first word and the size go in one write, a small body with them: read whole and
    // looked at once more first. A file written meanwhile: the connection ends before the body
    // does (or before anything of it goes), so the client drops it.
    std::vector<std::uint8_t> head;
    head.reserve(9 + static_cast<std::size_t>(std::min<std::uint64_t>(size, kSmallBodyBytes)));
    putInt32(head, RAW_ACK_READY);
    putFileSize(head, size);
    const bool whole = size <= kSmallBodyBytes && appendBody(fileFd, size, head);
    if (whole && !keptVersion(fileFd, opened, stillNamed)) return LOG_FAILED(kMethod, sourceChanged());
    RETURN_IF_FAILED(kMethod, sendBuffer(on, head.data(), head.size()));
    if (!whole) RETURN_IF_FAILED(kMethod, transmitUnchanged(fileFd, on, opened, stillNamed));
    std::int32_t last = 0;
    RETURN_IF_FAILED(kMethod, recvInt32(on, last));
    if (last == RAW_ACK_DONE) return S_OK;
    return LOG_FAILED(kMethod, last < 0 ? static_cast<HRESULT>(last) : E_FAIL);
}

} // namespace NetworkHelper
