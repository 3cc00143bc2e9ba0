/*
 * Turns folder paths, icon records and icon names into pixmaps of the requested sizes. extractIcon
 * lets CExtractIcon classify the path and name its icon; byName then fetches the images through
 * iconByName, which tries the desktop theme before the built-in set. When that fails for a folder,
 * getDefaultIcon supplies a substitute. The caller's pixmaps are written only after the lookups
 * have succeeded, so a failed call leaves them as they were.
 */
#include "ui/qt/IconLoader.h"

#include <atomic>
#include <cstdlib>

#include <QIcon>

#include "common/log/DebugLog.h"
#include "platform/text/Utf.h"
#include "dataio/icons/ExtractIcon.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

namespace {

// Read afresh by each iconByName call, so a switch takes effect at the next lookup; pixmaps
// already handed out keep their image.
std::atomic<bool> g_themeIcons{true};
const QString kFolder = QStringLiteral("folder");
const QString kNetwork = QStringLiteral("network-workgroup");

} // namespace

void CIconLoader::setThemeIconsEnabled(bool enabled) { g_themeIcons.store(enabled); }

QPixmap CIconLoader::iconByName(const QString& name, int size) {
    if (size <= 0) return {};
    if (g_themeIcons.load()) {
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull()) {
            QPixmap pm = themed.pixmap(size, size);
            // A theme may hold only smaller images, and QIcon does not enlarge them: asked for 48
            // with a 32 pixel image, it gives 32, which is scaled up here so that callers get the
            // size they asked for.
            if (!pm.isNull()) return pm.width() == size ? pm : pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    const QImage built = loadBuiltInIcon(name);
    if (built.isNull()) return {};
    return QPixmap::fromImage(built.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Both sizes are fetched into locals first. If the small one is missing, `large` is still
// untouched and the caller can try another icon.
HRESULT CIconLoader::byName(const QString& name, QPixmap& large, QPixmap* small, int largeSize, int smallSize) {
    QPixmap l = iconByName(name, largeSize);
    if (l.isNull()) return E_FAIL;
    QPixmap s;
    if (small) {
        s = iconByName(name, smallSize);
        if (s.isNull()) return E_FAIL;
    }
    large = std::move(l);
    if (small) *small = std::move(s);
    return S_OK;
}

HRESULT CIconLoader::getInvalidPathIcon(QPixmap& large, QPixmap* small, HRESULT status, int largeSize, int smallSize) {
    const HRESULT hr = byName(kFolder, large, small, largeSize, smallSize);
    if (FAILED(hr)) return LOG_FAILED(u" (CExtractIcon::getInvalidPathIcon)", hr);
    return status;
}

HRESULT CIconLoader::getNetworkPathIcon(QPixmap& large, QPixmap* small, int largeSize, int smallSize) {
    const HRESULT hr = byName(kNetwork, large, small, largeSize, smallSize);
    if (FAILED(hr)) return LOG_FAILED(u" (CExtractIcon::getNetworkPathIcon)", hr);
    return S_OK;
}

HRESULT CIconLoader::getDefaultIcon(const std::u16string&, QPixmap& large, QPixmap* small, int largeSize, int smallSize) {
    // The icon of an ordinary existing folder: the home folder's; then the built-in folder.
    // Nothing here leads back into extractIcon, so a failing step cannot go round in circles.
    if (const char* home = std::getenv("HOME"); home && *home) {
        _FOLDER_ICON info;
        if (CExtractIcon::getFolderIconInfo(platform::fromUtf8(home), info) == S_OK &&
            SUCCEEDED(byName(qs(info.iconFile), large, small, largeSize, smallSize)))
            return S_OK;
    }
    // Taken straight from the built-in set, without asking the theme, so this step works whatever
    // the theme holds.
    QImage built = loadBuiltInIcon(kFolder);
    if (built.isNull()) return LOG_FAILED(u" (CExtractIcon::getDefaultIcon)", E_FAIL);
    large = QPixmap::fromImage(built.scaled(largeSize, largeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (small) *small = QPixmap::fromImage(built.scaled(smallSize, smallSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return S_OK;
}

HRESULT CIconLoader::extractIcon(const std::u16string& path, QPixmap& large, QPixmap* small, int largeSize, int smallSize) {
    std::u16string name, parent;
    bool network = false;
    const HRESULT status = CExtractIcon::classifyPath(path, name, parent, network);
    if (FAILED(status)) return LOG_FAILED(u" (CExtractIcon::extractIcon)", status);
    // Tested before the status: a network path gets its own icon and S_OK even when the
    // classification returned a code such as 12.
    if (network) return getNetworkPathIcon(large, small, largeSize, smallSize);
    // The codes 10, 12 and 13 are positive and so pass FAILED above; they reach the caller
    // together with a usable icon.
    if (status != S_OK) return getInvalidPathIcon(large, small, status, largeSize, smallSize);
    _FOLDER_ICON info;
    HRESULT hr = CExtractIcon::getFolderIconInfo(path, info);
    if (hr == S_OK) hr = byName(qs(info.iconFile), large, small, largeSize, smallSize);
    if (hr == S_OK) return S_OK;
    // hr may be a success code other than S_OK here, which would not read as an error in the log;
    // E_FAIL stands in for it.
    LOG_FAILED(u" (CExtractIcon::extractIcon)", FAILED(hr) ? hr : E_FAIL);
    hr = getDefaultIcon(path, large, small, largeSize, smallSize);
    if (FAILED(hr)) LOG_FAILED(u" (CExtractIcon::extractIcon)", hr);
    return hr;
}

HRESULT CIconLoader::getIconByInfo(const _FOLDER_ICON& info, QPixmap& large, QPixmap* small, int largeSize, int smallSize) {
    const QString name = CExtractIcon::isFolderIconName(info.iconFile) ? qs(info.iconFile) : kFolder;
    const HRESULT hr = byName(name, large, small, largeSize, smallSize);
    if (FAILED(hr)) return LOG_FAILED(u" (CExtractIcon::getIconByInfo)", hr);
    return S_OK;
}

HRESULT CIconLoader::getIconByIndex(QPixmap& icon, int size) {
    QPixmap p = iconByName(kFolder, size);
    if (p.isNull()) return LOG_FAILED(u" (CExtractIcon::getIconByIndex)", E_FAIL);
    icon = std::move(p);
    return S_OK;
}
