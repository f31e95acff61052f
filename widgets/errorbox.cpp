/*
 * Shows errors and sets up the program. ShowException puts an error's text in a modal critical box
 * under the program's title. Application::notify catches exceptions that escape event handling and
 * shows them there. setUpApplication sets the title, the Brazilian locale and Qt's Portuguese
 * translations, and sends dataset refresh errors to the same box.
 */
#include "widgets/errorbox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "data/dataset.h"
#include "data/dberror.h"

namespace cr {

void ShowException(QWidget *parent, const QString &message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // exec blocks until the box is dismissed.
    box.exec();
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        // With no active window the box has no parent.
        ShowException(activeWindow(), e.message());
    } catch (const std::exception &e) {
        ShowException(activeWindow(), QString::fromUtf8(e.what()));
    }
    // Only reached after an error was shown: the event counts as unhandled and the program keeps
    // running.
    return false;
}

void setUpApplication(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("Manutenção Contas a Receber"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Each translator is parented to the app, so installed ones live as long as it does. A file
    // that fails to load from Qt's translations folder is deleted at once.
    for (const char *name : {"qtbase_pt_BR", "qt_pt_BR"}) {
        auto *t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(t);
        else
            delete t;
    }
    // Errors of automatic refreshes have no handler of their own.
    Dataset::setErrorReporter([](const DbError &e) { ShowException(nullptr, e.message()); });
}

}  // namespace cr
