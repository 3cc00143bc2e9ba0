// Build step: draws every image of the skin table and the built-in icons into PNG files and
// writes the resource list that embeds them. With --program-icons it draws the programs' icons
// for the desktop's icon theme instead (<folder>/hicolor/<size>x<size>/apps/<name>.png), which
// the package installs.
#include <cstdio>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "ui/qt/skins/SkinArt.h"

using namespace ui::qt;

namespace {

// The menu entries' icons: the client's own program icon, and the server's picture of a shared
// folder; at the sizes desktops ask the theme for.
struct ProgramIcon {
    const char* name;
    std::int32_t skinId;
};
constexpr ProgramIcon kProgramIcons[] = {{"duvautil", 128}, {"dvuserver", 150}};
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int paintProgramIcons(const QString& out) {
    for (const ProgramIcon& icon : kProgramIcons) {
        const SkinEntry* entry = findSkin(SkinKind::Png, icon.skinId);
        if (!entry) return 1;
        for (int size : kThemeSizes) {
            SkinEntry sized = *entry;
            sized.width = size;
            sized.height = size;
            const QString folder = QString("%1/hicolor/%2x%2/apps").arg(out).arg(size);
            const QString file = QString("%1/%2.png").arg(folder, QString::fromLatin1(icon.name));
            if (!QDir().mkpath(folder) || !skins::paintSkin(sized).save(file, "PNG")) {
                std::fprintf(stderr, "cannot draw %s\n", file.toLocal8Bit().constData());
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--program-icons") == 0) return paintProgramIcons(QString::fromLocal8Bit(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder> | --program-icons <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + "/bitmap");
    QDir().mkpath(out + "/png");
    QDir().mkpath(out + "/icons");
    QString qrc;
    QTextStream list(&qrc);
    list << "<RCC>\n  <qresource prefix=\"/skins\">\n";
    for (const SkinEntry& e : kSkinTable) {
        const QString rel = QString("%1/%2.png").arg(e.kind == SkinKind::Bitmap ? "bitmap" : "png").arg(e.id);
        const QImage img = skins::paintSkin(e);
        if (img.width() != e.width || img.height() != e.height || !img.save(out + "/" + rel, "PNG")) {
            std::fprintf(stderr, "cannot draw %s\n", rel.toLocal8Bit().constData());
            return 1;
        }
        list << "    <file>" << rel << "</file>\n";
    }
    for (std::string_view name : kBuiltInIconNames) {
        const QString rel = QString("icons/%1.png").arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (!skins::paintIcon(name, kBuiltInIconSize).save(out + "/" + rel, "PNG")) {
            std::fprintf(stderr, "cannot draw %s\n", rel.toLocal8Bit().constData());
            return 1;
        }
        list << "    <file>" << rel << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    list.flush();
    QFile file(out + "/skins.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) return 1;
    return 0;
}
