#pragma once

#include <QString>
#include <QStringList>

namespace cr {

// What a late installment is charged: simple daily interest, a one-time fee
// and the days of grace within which neither is charged.
struct LateCharges {
    double jurosDia = 0;  // percent of Valor a day
    double multa = 0;     // percent of Valor, once
    int carencia = 0;     // whole days after the due date
};

// Process-wide settings read once from Admin.ini beside the executable.
// Nothing is ever written back.
struct Settings {
    // [LOCAL]
    int porta = 0;
    QString servidor;
    QString banco;
    double jurosDia = 0;
    double multaReceber = 0;  // at most 2 (consumer credit's legal limit)
    int carenciaReceber = 0;
    QString senhaReceber = QStringLiteral("KLUMP");
    QString filtroRelatorioFiscal = QStringLiteral("N");  // kept exactly as written
    double troco = 0;
    QString senhaCaixa;
    // Seconds a statement may wait on a silent server before the connection
    // counts as lost; longer than any legitimate statement.
    int tempoLimite = 60;
    // Days after which a settlement can no longer be reversed.
    int diasEstorno = 30;
    // The matrix printer of the receipts: a CUPS queue name, or a device or
    // file path (starts with '/'). Empty: the system's default queue.
    QString impressoraMatricial;
    // The database account. Empty user: the suite's account (root and its
    // built-in password), as always.
    QString usuarioBanco;
    QString senhaBanco;
    bool senhaBancoSet = false;  // SENHABANCO present, even empty
    // TLS to the database server: "1" on; absent, empty or "0" off; any
    // other value refuses to connect (tlsBancoValido false).
    bool tlsBanco = false;
    bool tlsBancoValido = true;
    QString certificadosBanco;  // PEM file of trusted CAs; empty: the system's
    // [LOJA] (read, not used)
    int lojaPorta = 0;
    QString lojaServidor;
    QString lojaBanco;
    // [GERAL]
    QString naoHabilitado01;
    // [EMAIL]: the mail server of the cancellation notice. No server, no mail.
    struct Email {
        QString servidor;
        int porta = 465;  // implicit TLS
        QString usuario;
        QString senha;
        QString remetente;
        QString nomeRemetente;
        QString destinatario;
        QString nomeDestinatario;
        QString certificados;  // file of trusted CAs; empty: the system's
        int tempoLimite = 30;  // seconds one attempt may take
    } email;
    // [PIX]: the shop's PIX key and the name and city its QR codes carry.
    // Empty name or city: the company's (configuracao Nome, Cidade).
    struct Pix {
        QString chave;  // empty: no QR codes
        QString nomeBeneficiario;
        QString cidade;
    } pix;

    // Values that were read but replaced, one sentence each, for the operator
    // (title "Atenção") or the exporter's standard error.
    QStringList avisos;

    LateCharges lateCharges() const { return {jurosDia, multaReceber, carenciaReceber}; }

    // Missing file, section or key -> the default. Numbers use the Brazilian
    // decimal comma; a value that does not parse -> the default.
    static Settings load(const QString &iniPath);
    // <folder of the executable>/Admin.ini
    static QString defaultIniPath();
    // The path load() read, and whether the file could be read.
    QString iniPath;
    bool iniReadable = false;
};

// The settings in force for this run (defaults until start-up loads them).
Settings &settings();

// The operator's name from the command line, fixed for the run.
QString &currentUserName();

}  // namespace cr
