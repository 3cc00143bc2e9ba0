// How long the log viewer takes to show a long log: the file read (UTF-8, its mark taken off)
// and the view filled and scrolled to its last line, on the offscreen platform. Prints one line
// per size.
//
//   DuvaLogViewBench [LINES...]      (default: 5000 50000 200000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include "client/core/LogDlgModel.h"
#include "client/windows/LogView.h"
#include "platform/text/Utf.h"

namespace {

std::string makeLog(long lines) {
    std::string text = "\xEF\xBB\xBF";
    for (long i = 0; i < lines; ++i)
        text += "2024/01/31 13:45:08 [Successful] Create File: /home/user/Documents/f" + std::to_string(i) + ".txt\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {5000, 50000, 200000};

    char folder[] = "/tmp/duvalogbench.XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/task.log";
    for (long lines : sizes) {
        std::ofstream(path, std::ios::binary) << makeLog(lines);
        const auto start = std::chrono::steady_clock::now();
        std::u16string text;
        if (FAILED(LogDlgModel::readLogText(platform::fromUtf8(path), text))) return 1;
        const auto read = std::chrono::steady_clock::now();
        CLogView view;
        view.resize(800, 600);
        view.show();
        view.setControlText(QString::fromStdU16String(text));
        while (!view.atLastLine()) QApplication::processEvents();
        QApplication::processEvents();
        const auto shown = std::chrono::steady_clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        std::printf("lines=%ld read_ms=%.1f shown_ms=%.1f\n", lines, ms(read - start).count(),
                    ms(shown - start).count());
    }
    std::remove(path.c_str());
    ::rmdir(folder);
    return 0;
}
