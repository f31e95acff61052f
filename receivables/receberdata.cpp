#include "receivables/receberdata.h"

#include "core/settings.h"
#include "data/searchcondition.h"

namespace cr {

const char *const ReceberData::kDesignSql =
    "SELECT * FROM RECEBER\n"
    "WHERE NfCancelada <>'S' and ((Pago <> 'F') or (Pago is null)) and CODIGONOTA <0";
const char *const ReceberData::kAxVendasSql =
    "SELECT data,contador,codigoproduto,produto,preco,qt,obs,codigonota,sum(preco*qt) as total "
    "FROM itenssaida\nGroup by codigoproduto";
// Every cash-book row of the current installment's sale (the link adds the
// note and client), so the operator sees what was received for it.
const char *const ReceberData::kCaixaSql = "SELECT * FROM CAIXA";

namespace {
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
}  // namespace

ReceberData::ReceberData(Connection *conn, QObject *parent) : QObject(parent) {
    MyReceber = new Dataset(conn, this);
    MyReceber->setObjectName(QStringLiteral("MyReceber"));
    MyReceber->setSql(QString::fromLatin1(kDesignSql));
    // A letter search lists a good part of the shop: its first screen shows
    // at once, the rest as it arrives.
    MyReceber->setStreamedOpen(true);
    MyParcela = new Dataset(conn, this);
    MyParcela->setObjectName(QStringLiteral("MyParcela"));
    MyParcela->setSql(QStringLiteral("select * from parcela"));
    MyAxVendas = new Dataset(conn, this);
    MyAxVendas->setObjectName(QStringLiteral("MyAxVendas"));
    MyAxVendas->setSql(QString::fromUtf8(kAxVendasSql));
    MyAxVendas->setMaster(MyReceber, QStringLiteral("CodigoNota;CodigoCliente"),
                          QStringLiteral("Codigonota;Codigocliente"));
    MyCaixa = new Dataset(conn, this);
    MyCaixa->setObjectName(QStringLiteral("MyCaixa"));
    MyCaixa->setSql(QString::fromLatin1(kCaixaSql));
    MyCaixa->setMaster(MyReceber, QStringLiteral("CodigoNota;CodigoCliente"),
                       QStringLiteral("CodigoNota;CodigoCliente"));
    for (Dataset *d : {MyReceber, MyAxVendas, MyCaixa}) d->setAutoRefresh(true, 1);

    MyReceber->addCalculatedField(
        QStringLiteral("CartaoLiquido"), ColType::Double, [](const RecordView &r) {
            const double v = r.asFloat(QStringLiteral("Valor"));
            return QVariant(v - r.asFloat(QStringLiteral("Percentual")) * v / 100);
        });
    receivables::addMainListDueFields(*MyReceber, [this] { return today(); });
    MyReceber->addLookupField(QStringLiteral("Descricaoparcela"), ColType::String,
                              QStringLiteral("CodigoParcela"), MyParcela,
                              QStringLiteral("CodigoParcela"), QStringLiteral("Descparcela"));
    MyReceber->addLookupField(QStringLiteral("CondicaoAplicacao"), ColType::String,
                              QStringLiteral("CodigoParcela"), MyParcela,
                              QStringLiteral("CodigoParcela"), QStringLiteral("Aplicacao"));
    MyReceber->beforePost = [this](Dataset &ds) { beforePost(ds); };
}

BoundSql ReceberData::textSearchSql(Connection &conn, TextSearch kind, const QString &typed) {
    return receivables::mainListSearch(conn, kind, typed);
}

QString ReceberData::dateSearchSql(DateSearch kind) { return receivables::mainListDateSearch(kind); }

void ReceberData::openDetails() {
    if (!MyParcela->isActive()) MyParcela->open();
    MyAxVendas->close();
    MyAxVendas->open();
    MyCaixa->close();
    MyCaixa->open();
}

void ReceberData::searchText(TextSearch kind, const QString &typed) {
    if (!MyParcela->isActive()) MyParcela->open();
    MyReceber->close();
    textSearchSql(*MyReceber->connection(), kind, typed).applyTo(*MyReceber);
    MyReceber->execute();
    openDetails();
}

void ReceberData::searchDates(DateSearch kind, const QDate &dti, const QDate &dtf) {
    if (!MyParcela->isActive()) MyParcela->open();
    MyReceber->close();
    MyReceber->setSql(dateSearchSql(kind));
    MyReceber->setParam(QStringLiteral("Dti"), dti);
    MyReceber->setParam(QStringLiteral("Dtf"), dtf);
    MyReceber->open();
}

void ReceberData::appendInstallment() {
    if (!MyReceber->isActive()) MyReceber->open();
    if (!MyAxVendas->isActive()) MyAxVendas->open();
    if (!MyCaixa->isActive()) MyCaixa->open();
    if (!MyParcela->isActive()) MyParcela->open();
    MyReceber->append();
}

ReceberData::RowTone ReceberData::rowTone(const RecordView &r, const QDate &today) {
    if (!r.dataset() || r.index() < 0) return RowTone::Normal;
    const bool settled = !r.isNull(QStringLiteral("DataQuitacao"));
    RowTone t = RowTone::Normal;
    if (settled && r.isNull(QStringLiteral("dInativotLan"))) t = RowTone::SettledUnreported;
    const QDate venc = r.asDate(QStringLiteral("DataVenc"));
    if (!settled && venc.isValid() && today > venc) t = RowTone::Overdue;
    return t;
}

void ReceberData::beforePost(Dataset &ds) {
    // The plan's description and application follow the plan; both empty
    // when no plan matches. Only when the plan itself was set here: a save
    // from an older copy must not write back what another station changed.
    const int plan = ds.fieldIndex(QStringLiteral("CodigoParcela"));
    if (ds.state() == Dataset::State::Insert || ds.isModified(plan)) {
        const QVariant desc = ds.field(QStringLiteral("Descricaoparcela")).value();
        const QVariant apl = ds.field(QStringLiteral("CondicaoAplicacao")).value();
        ds.field(QStringLiteral("DescParcela")).setValue(isNull(desc) ? QVariant() : desc);
        ds.field(QStringLiteral("Condicaovenda")).setValue(isNull(apl) ? QVariant() : apl);
    }
    // A row saved without a control text takes its note number, in the same
    // statement, so a save stays one write; a row with neither is left so.
    if (ds.field(QStringLiteral("Controles")).isNull()) {
        const QString nota = ds.field(QStringLiteral("CodigoNota")).asString();
        if (!nota.isEmpty()) ds.field(QStringLiteral("Controles")).setValue(nota);
    }
}

}  // namespace cr
