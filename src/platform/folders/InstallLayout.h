#pragma once
// Where a program finds its own files. A program of a build tree keeps them beside itself
// (<build>/bin) and the machine-wide ones one level up (<build>/etc/BRIMVALE). An installed
// program (<prefix>/bin/X, or a helper in <prefix>/lib/duvanel, with <prefix>/share/duvanel
// present) reads its data from <prefix>/share/duvanel, loads its private libraries from
// <prefix>/lib/duvanel and keeps the machine-wide files in the prefix's configuration folder:
// /etc/BRIMVALE for the prefix /usr, else <prefix>/etc/BRIMVALE. The packaging rules place
// the files by the same rule (cmake/Install.cmake).
#include <string>

namespace platform {

// The folder name of the product's data and private libraries under an install prefix.
inline constexpr const char* kInstallFolderName = "duvanel";

struct InstallLayout {
    bool installed = false;
    std::string data;       // UI-string files, help
    std::string libraries;  // private shared objects and helpers
    std::string machine;    // the machine-wide registry
    std::string logSettings;  // the folder of LogSettings.ini
};

// The layout of a program in `programFolder` (absolute, no trailing separator). All fields
// are empty when the folder is.
InstallLayout installLayoutOf(const std::string& programFolder);
// The layout of a program installed under `prefix` ("" for the root itself).
InstallLayout installedLayout(const std::string& prefix);
// The running program's, read once.
const InstallLayout& installLayout();

} // namespace platform
