/*
 * Runs one report export from the command line with no window. Options are checked against the
 * chosen report's definition (dates or note, client code, password, output format) before the ini
 * is read or standard input is touched. After that it loads the settings, applies the fiscal
 * filter, checks the release password, opens a connection and exports to the file. Each failure
 * writes exactly one line to stderr and returns its own HeadlessExit status. --verificar and
 * --listar end the run before any report is looked up.
 */
#include "reports/headless.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <stdexcept>

#include "core/brformat.h"
#include "core/settings.h"
#include "data/connectionfactory.h"
#include "reports/computations.h"
#include "reports/frame.h"
#include "reports/servercheck.h"

namespace reports {

namespace {

// One static stream on stderr shared by fail() and the settings warnings, so their lines come out
// in the order they were written.
QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}

// Every error is one line: line breaks inside a message (a server's text,
// a file name) become spaces.
int fail(int code, const QString &message) {
    // Collapses each run of CR/LF, with the blanks around it, into one space: "falhou\r\n  tente"
    // becomes "falhou tente".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    err() << QString(message).replace(breaks, QStringLiteral(" ")).trimmed() << Qt::endl;
    return code;
}

// The operator's sentence and the server's text, which the windows show on
// two lines, joined on one.
QString oneLine(const cr::DbError &e) {
    // Only the first line break becomes the dash. Any later breaks are turned into spaces by
    // fail(). Example: "Sem conexão\nCan't connect" gives "Sem conexão — Can't connect".
    QString text = e.message().trimmed();
    const qsizetype nl = text.indexOf(u'\n');
    if (nl > 0) text = text.left(nl).trimmed() + QStringLiteral(" — ") + text.mid(nl + 1);
    return text;
}

// Reports released only by the SENHARECEBER password.
bool needsPassword(const QString &name) { return name == u"TRptReceberPgJuros"; }

}  // namespace

// The order of the checks decides which message a wrong invocation gets. Every check up to the
// settings load returns without reading the ini, stdin or the server.
int runHeadless(const QStringList &args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Gera um relatório do Contas a Receber direto em arquivo, sem janela."));
    p.addHelpOption();
    const QCommandLineOption report({"r", "relatorio"},
                                    "Classe do relatório (TRptValesAberto ...).", "nome");
    const QCommandLineOption from({"i", "de"}, "Data inicial (dd/mm/aaaa).", "data");
    const QCommandLineOption to({"f", "ate"}, "Data final (dd/mm/aaaa).", "data");
    const QCommandLineOption note({"n", "nota"}, "Controle, Controles ou nota dos recibos.",
                                  "valor");
    const QCommandLineOption out({"o", "saida"}, "Arquivo a gravar.", "arquivo");
    const QCommandLineOption format({"t", "formato"},
                                    "pdf, csv, txt ou xlsx (padrão: pela extensão).", "formato");
    const QCommandLineOption ini("ini", "Caminho do Admin.ini (padrão: ao lado do programa).",
                                 "arquivo");
    const QCommandLineOption fiscal("filtro", "FILTRORELATORIOFISCAL desta execução (F, N ou A).",
                                    "valor");
    const QCommandLineOption client("cliente", "Código do cliente (relatório por cliente).",
                                    "codigo");
    // Never the password itself on the command line, where ps shows it.
    const QCommandLineOption password(
        "senha", "Lê a senha do relatório com juros da entrada padrão (uma linha).");
    const QCommandLineOption list("listar", "Lista os relatórios disponíveis.");
    const QCommandLineOption check(
        "verificar", "Verifica o servidor de banco de dados do Admin.ini (uma linha por item).");
    p.addOptions({report, from, to, note, out, format, ini, fiscal, client, password, list, check});
    // parse() fails either on an unknown option or on an option missing its value.
    // unknownOptionNames() tells the two apart.
    if (!p.parse(args)) {
        const QStringList unknown = p.unknownOptionNames();
        if (!unknown.isEmpty())
            return fail(ExitUsage,
                        QStringLiteral("Opção desconhecida: %1").arg(unknown.join(", ")));
        return fail(ExitUsage, QStringLiteral("Opção sem valor: %1").arg(p.errorText()));
    }
    // Looked up by name because the help option object from addHelpOption() is not kept. parse(),
    // unlike process(), does not print help or exit by itself.
    if (p.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << p.helpText();
        return ExitOk;
    }
    // --verificar accepts only --ini. Its status comes from runServerCheck: ExitOk, or ExitCheck
    // when any line is ERRO.
    if (p.isSet(check)) {
        if (p.isSet(report) || p.isSet(out) || p.isSet(from) || p.isSet(to) || p.isSet(note) ||
            p.isSet(client) || p.isSet(password) || p.isSet(list) || p.isSet(format) ||
            p.isSet(fiscal))
            return fail(ExitUsage, QStringLiteral("A opção --verificar só aceita --ini."));
        return runServerCheck(p.isSet(ini) ? p.value(ini) : cr::Settings::defaultIniPath());
    }
    // --listar prints one report name per line and ignores the other options.
    if (p.isSet(list)) {
        QTextStream o(stdout);
        for (const QString &n : reportNames()) o << n << '\n';
        return ExitOk;
    }

    const QString name = p.value(report);
    // Null for both an empty and an unknown name. The message below tells which.
    const ReportDef *def = findReport(name);
    if (!def)
        return fail(ExitUsage, name.isEmpty()
                                   ? QStringLiteral("Informe o relatório (--relatorio).")
                                   : QStringLiteral("Relatório desconhecido: %1").arg(name));
    // Receipts are chosen by --nota and listings by --de/--ate, so an option belonging to the
    // other kind is refused rather than ignored.
    if (def->byNote && (p.isSet(from) || p.isSet(to)))
        return fail(
            ExitUsage,
            QStringLiteral("As opções --de e --ate não se aplicam ao recibo %1: use --nota.")
                .arg(name));
    if (!def->byNote && p.isSet(note))
        return fail(
            ExitUsage,
            QStringLiteral("A opção --nota não se aplica ao relatório %1: use --de e --ate.")
                .arg(name));
    // Presence of --cliente must match the report exactly: it is required on a client report and
    // refused on any other.
    if (def->byClient != p.isSet(client))
        return fail(ExitUsage,
                    def->byClient
                        ? QStringLiteral("Informe o código do cliente (--cliente).")
                        : QStringLiteral("A opção --cliente não se aplica ao relatório %1.")
                              .arg(name));
    // Same two-way rule for --senha. The password itself is read only later, after the settings
    // give the value to compare with.
    if (needsPassword(name) != p.isSet(password))
        return fail(ExitUsage,
                    needsPassword(name)
                        ? QStringLiteral("O relatório %1 pede a senha: use --senha e digite-a "
                                         "na entrada padrão.")
                              .arg(name)
                        : QStringLiteral("A opção --senha não se aplica ao relatório %1.")
                              .arg(name));
    const QString path = p.value(out);
    if (path.isEmpty())
        return fail(ExitUsage, QStringLiteral("Informe o arquivo de saída (--saida)."));
    // An existing folder is reported as a write error before any query runs.
    if (QFileInfo(path).isDir())
        return fail(ExitWrite,
                    QStringLiteral("Não é possível gravar em \"%1\": é uma pasta.").arg(path));
    // Without --formato the extension decides: "--saida vales.csv" gives suffix "csv".
    const auto fmt =
        rpt::formatFromName(p.isSet(format) ? p.value(format) : QFileInfo(path).suffix());
    // Formats that formatFromName knows but this export does not produce are refused here.
    if (!fmt || *fmt == rpt::Format::Svg || *fmt == rpt::Format::Rtf ||
        *fmt == rpt::Format::XmlSheet)
        return fail(ExitUsage, QStringLiteral("Formato não suportado: use pdf, csv, txt ou xlsx."));
    if (def->pdfOnly && *fmt != rpt::Format::Pdf)
        return fail(ExitUsage, QStringLiteral("O relatório %1 só é gerado em PDF.").arg(name));

    ReportRequest req;
    req.name = name;
    if (def->byClient) {
        req.cliente = p.value(client).trimmed();
        // Trimmed first, then 1 to 18 digits only. The longest such code, 18 nines, still fits a
        // signed 64-bit integer.
        if (!QRegularExpression(QStringLiteral("^\\d{1,18}$")).match(req.cliente).hasMatch())
            return fail(ExitUsage,
                        QStringLiteral("Código de cliente inválido: %1").arg(p.value(client)));
    }
    if (def->byNote) {
        req.nota = p.value(note).trimmed();
        if (req.nota.isEmpty()) return fail(ExitUsage, QStringLiteral("Informe a nota (--nota)."));
        // The server would cast "70abc" to 70 and print another receipt.
        if (def->noteIsNumber &&
            !QRegularExpression(QStringLiteral("^\\d{1,18}$")).match(req.nota).hasMatch())
            return fail(ExitUsage,
                        QStringLiteral("Nota inválida: %1 (o recibo %2 pede o número do Controle).")
                            .arg(req.nota, name));
    } else {
        // Exactly dd/mm/aaaa: "1/3/25" is not read as a guess.
        static const QRegularExpression dmy(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
        // Both dates must match dd/mm/aaaa before parsing. A date br::parseDate cannot turn into a
        // valid QDate fails the same check below.
        const bool written =
            dmy.match(p.value(from)).hasMatch() && dmy.match(p.value(to)).hasMatch();
        req.dataI = written ? br::parseDate(p.value(from)) : QDate();
        req.dataF = written ? br::parseDate(p.value(to)) : QDate();
        if (!req.dataI.isValid() || !req.dataF.isValid())
            return fail(ExitUsage,
                        QStringLiteral("Datas inválidas: informe --de e --ate como dd/mm/aaaa."));
        // A job that swapped its dates would archive an empty listing as if
        // it were the period's.
        if (req.dataI > req.dataF)
            return fail(ExitUsage, QStringLiteral("A data inicial é posterior à data final."));
    }

    // Replaces the process-wide settings, only once every option has been validated.
    cr::settings() =
        cr::Settings::load(p.isSet(ini) ? p.value(ini) : cr::Settings::defaultIniPath());
    // Replaced settings are reported, and the export goes on.
    for (const QString &aviso : cr::settings().avisos) err() << aviso << Qt::endl;
    // --filtro overrides the ini's value for this run only.
    req.fiscalSetting = p.isSet(fiscal) ? p.value(fiscal) : cr::settings().filtroRelatorioFiscal;
    // For fiscal reports, a setting fiscalMode does not accept ends with ExitNothing, and no file
    // is written.
    if (def->fiscal && !fiscalMode(req.fiscalSetting))
        return fail(
            ExitNothing,
            QStringLiteral("FILTRORELATORIOFISCAL=%1: o relatório não é gerado (use F, N ou A).")
                .arg(req.fiscalSetting));
    // Reads one line. At end of input readLine() returns an empty string, which is compared like
    // any typed text.
    if (needsPassword(name)) {
        QTextStream in(stdin);
        const QString typed = in.readLine();
        if (!releasePasswordMatches(typed, cr::settings().senhaReceber))
            return fail(ExitPassword, QStringLiteral("Senha Incorreta !!!"));
    }

    // The specific handlers come before std::exception, so each keeps its own exit status whether
    // or not it derives from it. Anything else thrown during the export is reported as a usage
    // error.
    try {
        const auto conn =
            cr::makeConnection(cr::connectionOptions(cr::settings()), QStringLiteral("Relatorio"));
        conn->open();
        exportReport(*conn, req, *fmt, path);
    } catch (const cr::DbError &e) {
        return fail(ExitDatabase, QStringLiteral("Erro no banco de dados: %1").arg(oneLine(e)));
    } catch (const NotFound &e) {
        return fail(ExitNotFound, QString::fromUtf8(e.what()));
    } catch (const rpt::ExportError &e) {
        return fail(ExitWrite, QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        return fail(ExitUsage, QString::fromUtf8(e.what()));
    }
    return ExitOk;
}

}  // namespace reports
