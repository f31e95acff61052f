// ContasReceberRelatorio: one report straight to a file, for scheduled jobs.
#include <QGuiApplication>
#include <cstdio>

#include "core/brformat.h"
#include "core/version.h"
#include "reports/headless.h"

namespace {

// A scheduled job reads standard error as the export's own messages, one
// line per error: Qt's and its plugins' messages (a missing
// XDG_RUNTIME_DIR under cron, fonts, the platform) are left out. A fatal
// one ends the run, so its one line is kept.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtFatalMsg) return;
    std::fputs(qPrintable(message.simplified() + u'\n'), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char **argv) {
    if (cr::printVersionIfAsked(argc, argv, "ContasReceberRelatorio")) return 0;
    qInstallMessageHandler(quiet);
    // Fonts and PDF painting need a GUI application, but never a display:
    // a desktop's platform would only fail where there is none (cron).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(br::locale());
    return reports::runHeadless(QGuiApplication::arguments());
}
