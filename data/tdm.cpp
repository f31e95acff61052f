/*
 * Keeps the process-wide data module pointer and builds TDM: one connection made from the loaded
 * settings, and named datasets that share it, each given a table name or an SQL text. initialize
 * closes, reconfigures and reopens the connection, then opens configuracao and filial. The
 * accessors open their dataset only when needed and read fields of its current row.
 */
#include "data/tdm.h"

#include "core/settings.h"

namespace cr {

namespace {
// Set by setDM, and cleared by the destructor only while it still points to that module.
TDM *g_dm = nullptr;
}

TDM *DM() { return g_dm; }
void setDM(TDM *dm) { g_dm = dm; }

TDM::TDM(QObject *parent) : QObject(parent) {
    // After release, the module passed as parent is what keeps the connection.
    MyConnection1 =
        makeConnection(connectionOptions(settings()), QStringLiteral("MyConnection1"), this)
            .release();

    auto make = [this](const char *name) {
        auto *ds = new Dataset(MyConnection1, this);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    tbConfiguracao = make("tbConfiguracao");
    tbConfiguracao->setTableName(QStringLiteral("configuracao"));
    tbFilial = make("tbFilial");
    tbFilial->setSql(QStringLiteral("Select * from Filial"));
    tbturno = make("tbturno");
    tbturno->setSql(QStringLiteral("select * from turno\nOrder by controle"));
    tbConta = make("tbConta");
    tbConta->setTableName(QStringLiteral("conta"));
    tbContacorrente = make("tbContacorrente");
    tbContacorrente->setTableName(QStringLiteral("contacorrente"));
    tbSaida = make("tbSaida");
    tbSaida->setTableName(QStringLiteral("saida"));
    MyCliente = make("MyCliente");
    MyCliente->setSql(QStringLiteral("SELECT * FROM CLIENTE"));
    // MyCliente is tied to tbSaida as its master through the Codigocliente field on both sides.
    MyCliente->setMaster(tbSaida, QStringLiteral("Codigocliente"), QStringLiteral("Codigocliente"));
    tbCliente = make("tbCliente");
    tbCliente->setTableName(QStringLiteral("cliente"));
    tbParcela = make("tbParcela");
    tbParcela->setTableName(QStringLiteral("parcela"));
    tbFaturamento = make("tbFaturamento");
    tbFaturamento->setTableName(QStringLiteral("receber"));
}

TDM::~TDM() {
    // A module being destroyed does not clear the pointer when a newer module has been set.
    if (g_dm == this) g_dm = nullptr;
}

void TDM::initialize() {
    const Settings &s = settings();
    // The connection is closed before it is configured, so the options read from the settings take
    // effect on the reopen.
    MyConnection1->close();
    configureConnection(*MyConnection1, connectionOptions(s));
    MyConnection1->open();
    tbConfiguracao->open();
    tbFilial->open();
}

void TDM::ensureOpen(Dataset *ds) {
    // An open dataset is left untouched, keeping its current row.
    if (!ds->isActive()) ds->open();
}

QString TDM::companyName() {
    ensureOpen(tbConfiguracao);
    // An empty table gives an empty name instead of reading a row that does not exist.
    return tbConfiguracao->isEmpty() ? QString() : tbConfiguracao->field("Nome").asString();
}

int TDM::currentBranchCode() {
    ensureOpen(tbFilial);
    return tbFilial->isEmpty() ? 0 : tbFilial->field("Codigofilial").asInteger();
}

QString TDM::currentBranchName() {
    ensureOpen(tbFilial);
    return tbFilial->isEmpty() ? QString() : tbFilial->field("Nomefilial").asString();
}

int TDM::currentShift() {
    ensureOpen(tbturno);
    return tbturno->isEmpty() ? 0 : tbturno->field("controle").asInteger();
}

void TDM::closeShared() {
    // tbturno, tbConta and tbContacorrente are not in this list and stay as they are.
    for (Dataset *ds :
         {tbFilial, tbConfiguracao, tbParcela, tbFaturamento, tbSaida, tbCliente, MyCliente})
        ds->close();
}

}  // namespace cr
