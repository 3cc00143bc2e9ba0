// Build step: draws every image of the skin table and the built-in icons into PNG files and
// writes the resource list that embeds them.
#include <cstdio>
#include <string>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "ui/qt/skins/SkinArt.h"

using namespace ui::qt;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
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
