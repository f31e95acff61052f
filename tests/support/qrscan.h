#pragma once

// Reads a PDF back the way a person would: every QR code on its pages
// (rendered by pdftoppm, decoded by zbarimg) and its text (pdftotext).
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace crtest {

inline bool haveQrTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The QR codes of each page, in the order zbarimg finds them; a page
// without any gives an empty list.
inline QList<QStringList> scanQrCodes(const QString &pdf) {
    QList<QStringList> out;
    QTemporaryDir dir;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"),
                  QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) return out;
    const QStringList pngs =
        QDir(dir.path()).entryList({QStringLiteral("p-*.png")}, QDir::Files, QDir::Name);
    for (const QString &png : pngs) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                    QStringLiteral("-Sqrcode.enable"), dir.filePath(png)});
        zbar.waitForFinished(120000);
        QStringList codes;
        for (const QString &line :
             QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            codes << line.trimmed();
        out << codes;
    }
    return out;
}

// The PDF's text, with its layout kept (pdftotext -layout) or in the order
// it was drawn (-raw).
inline QString pdfText(const QString &pdf, bool raw = false) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {raw ? QStringLiteral("-raw") : QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace crtest
