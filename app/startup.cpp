#include "app/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "widgets/errorbox.h"
#include "app/singleinstance.h"
#include "core/pix.h"
#include "data/tdm.h"
#include "widgets/tfrmgeral.h"
#include "receivables/ui/tfrmreceber.h"

namespace cr {


Startup::Startup(const QStringList &args, const QString &iniPath)
    : m_args(args), m_iniPath(iniPath) {}

Startup::~Startup() {
    m_geral.reset();
    m_main.reset();
    if (DM() == m_dm.get()) setDM(nullptr);
    m_dm.reset();
}

bool Startup::run() {
    // The data module: settings, connection, company and branch.
    settings() = Settings::load(m_iniPath);
    m_dm = std::make_unique<TDM>();
    setDM(m_dm.get());
    // A wait cursor while a statement runs, so a slow server is visible.
    m_dm->MyConnection1->onBusy = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    guarded(nullptr, [&] {
        try {
            m_dm->initialize();
        } catch (const DbError &e) {
            // Defaults were used: say where Admin.ini was looked for.
            if (settings().iniReadable) throw;
            throw DbError(e.message() + QStringLiteral("\nAdmin.ini não encontrado ou ilegível: %1")
                                            .arg(QFileInfo(m_iniPath).absoluteFilePath()),
                          e.sql(), e.nativeCode());
        }
    });

    m_main = std::make_unique<TfrmReceber>();
    if (!m_main->initialize(m_args.value(2))) return false;

    m_geral = std::make_unique<TfrmGeral>(m_main.get());
    m_geral->hide();
    // PIX notices (an invalid key, a name cut) as a box over the window in
    // front; queued, since a report may be prepared on another thread.
    pix::setNoticeHandler([](const QString &text) {
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Atenção"),
                                     text);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void Startup::showSettingsWarnings() {
    const QStringList &avisos = settings().avisos;
    if (avisos.isEmpty()) return;
    QMessageBox::warning(m_main.get(), QStringLiteral("Atenção"), avisos.join(u'\n'));
}

int runProgram(int argc, char **argv) {
    Application app(argc, argv);
    setUpApplication(app);

    SingleInstance instance;
    if (instance.activateRunning()) return 0;
    instance.listen();

    Startup s(QApplication::arguments());
    if (!s.run()) return 1;
    instance.setWindow(s.mainWindow());
    // Without a window manager "maximised" means nothing: fill the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        s.mainWindow()->setGeometry(screen->availableGeometry());
    s.mainWindow()->showMaximized();
    // Once the main window is up, so the operator sees what the box is about.
    QTimer::singleShot(0, s.mainWindow(), [&s] { s.showSettingsWarnings(); });
    return app.exec();
}

}  // namespace cr
