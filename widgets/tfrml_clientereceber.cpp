/*
 * Searches clients by name or code and copies the chosen client into `m_target`. The search field
 * upper-cases what is typed. The Nome and Codigo buttons rebuild QRY1's SQL and reopen it, and the
 * grid shows QRY1's rows. OK or a double-click on the grid copies the current client's code and
 * name into the target row, then closes. Any failure is shown by `guarded` and the dialog stays
 * open.
 */
#include "widgets/tfrml_clientereceber.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/vendor.h"
#include "data/searchcondition.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

namespace cr {

TFrmL_ClienteReceber::TFrmL_ClienteReceber(Dataset *target, Connection *conn, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_target(target) {
    setObjectName(QStringLiteral("FrmL_ClienteReceber"));
    setWindowTitle(vendor::tagline() + QStringLiteral(" - Formulario de Localizar Cliente"));
    resize(900, 480);
    // QRY1 is owned by the dialog and is not opened here; its SQL lists every client, and search
    // replaces and opens it.
    QRY1 = new Dataset(conn, this);
    QRY1->setObjectName(QStringLiteral("QRY1"));
    QRY1->setSql(QStringLiteral("SELECT * FROM CLIENTE"));

    auto *v = new QVBoxLayout(this);
    auto *top = new QLabel(QStringLiteral("Localizar Dados do Cliente"), this);
    top->setAlignment(Qt::AlignCenter);
    QFont f = top->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    top->setFont(f);
    v->addWidget(top);

    auto *g = new QGroupBox(this);
    auto *gl = new QHBoxLayout(g);
    auto *lbl = new QLabel(QStringLiteral("Digite os Dados"), g);
    edtLocalizar = new QLineEdit(g);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(lbl->text());
    lbl->setBuddy(edtLocalizar);
    // textEdited fires only on user typing, not on setText, so rewriting the text here does not
    // fire it again.
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Text already in upper case is left alone, so the cursor is not touched needlessly.
        if (t == t.toUpper()) return;
        // setText moves the cursor to the end. For example, typing "a" at position 3 of "JOS"
        // gives "JOSA" with the cursor put back at 4.
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    // The "&" makes Alt+N and Alt+C press these buttons.
    auto *bNome = new QPushButton(QStringLiteral("&Nome"), g);
    bNome->setObjectName(QStringLiteral("btnNome"));
    auto *bCodigo = new QPushButton(QStringLiteral("&Codigo"), g);
    bCodigo->setObjectName(QStringLiteral("btnCodigo"));
    // A failing query shows the error box instead of reaching Application::notify.
    connect(bNome, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { search(true); }); });
    connect(bCodigo, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { search(false); }); });
    gl->addWidget(lbl);
    gl->addWidget(edtLocalizar, 1);
    gl->addWidget(bNome);
    gl->addWidget(bCodigo);
    v->addWidget(g);

    grid = new DbGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    // Each column gives a title, the field shown, a display format and a width.
    grid->setDataset(QRY1, {{QStringLiteral("Codigo"), QStringLiteral("Codigocliente"),
                             QStringLiteral("#####"), 70},
                            {QStringLiteral("Nome"), QStringLiteral("Nome"), {}, 260},
                            {QStringLiteral("Endereço"), QStringLiteral("Endereco"), {}, 200},
                            {QStringLiteral("Bairro"), QStringLiteral("Bairro"), {}, 120},
                            {QStringLiteral("Numero"), QStringLiteral("Numero"), {}, 60}});
    // Column index 1 is Nome.
    grid->setFillColumn(1);
    v->addWidget(grid, 1);

    auto *bottom = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // takePick throws when there is no pick, so guarded returns false and the dialog stays open.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (guarded(this, [this] { takePick(); })) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click runs the same OK path, with the same checks.
    connect(grid, &QAbstractItemView::doubleClicked, ok, &QPushButton::click);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    v->addLayout(bottom);
}

void TFrmL_ClienteReceber::search(bool byName) {
    // Empty text shows a warning and runs no query, for either button.
    if (edtLocalizar->text().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("Nome do Cliente em Branco !!!"));
        edtLocalizar->setFocus();
        return;
    }
    const QString typed = edtLocalizar->text();
    // The typed text goes into a condition bound into the %1 of the matching statement, so the
    // results are ordered by name or by code.
    const BoundSql sql =
        byName ? likeCondition(QStringLiteral("NOME"), typed, true, QStringLiteral("nome"))
                     .in(QString::fromLatin1(kSqlNome))
               : exactCodeCondition(*QRY1->connection(), QStringLiteral("CLIENTE"),
                                    QStringLiteral("Codigocliente"), typed)
                     .in(QString::fromLatin1(kSqlCodigo));
    // The dataset is closed before its SQL changes, then reopened with the new condition.
    QRY1->close();
    sql.applyTo(*QRY1);
    QRY1->open();
}

void TFrmL_ClienteReceber::takePick() {
    // Throws when no search has opened QRY1 or it found no rows; the caller shows the message.
    if (!QRY1->isActive() || QRY1->isEmpty())
        throw DbError(QStringLiteral("Nenhum cliente selecionado."));
    // Both values come from QRY1's current row.
    const QVariant code = QRY1->field(QStringLiteral("Codigocliente")).value();
    const QVariant name = QRY1->field(QStringLiteral("Nome")).value();
    // The target is put into edit only when it is not already editing, so a pending insert or edit
    // goes on as it is.
    if (!m_target->isEditing()) m_target->edit();
    m_target->field(QStringLiteral("CodigoCliente")).setValue(code);
    m_target->field(QStringLiteral("Nome")).setValue(name);
}

}  // namespace cr
