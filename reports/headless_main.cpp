// ContasReceberRelatorio: one report straight to a file, for scheduled jobs.
#include <QGuiApplication>

#include "core/brformat.h"
#include "reports/headless.h"

namespace {

// A scheduled job reads standard error as the export's own messages, one
// line per error: Qt's and its plugins' messages (a missing
// XDG_RUNTIME_DIR under cron, fonts, the platform) are left out.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

int main(int argc, char **argv) {
    qInstallMessageHandler(quiet);
    // Fonts and PDF painting need a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(br::locale());
    return reports::runHeadless(QGuiApplication::arguments());
}
