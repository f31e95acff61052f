/*
 * Holds the one period dialog of a run and its callers' entry points. The first TfrmGeral built
 * registers itself in `g_instance`, and askPeriod makes one over the caller's window when none
 * exists. TfrmGeral::run shows only the period and button groups, runs the dialog modally, then
 * hides them again. The date pickers keep their values between calls, and keptPeriod reads them
 * back, or gives today when there is no dialog.
 */
#include "widgets/tfrmgeral.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/dateedit.h"
#include "core/routines.h"
#include "core/vendor.h"

namespace cr {

namespace {
// The first dialog made; the destructor clears it, so it is never left dangling.
TfrmGeral *g_instance = nullptr;

QDateEdit *dateEdit(QWidget *parent, const char *name) {
    auto *d = new DateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDate(QDate::currentDate());
    return d;
}
}  // namespace

TfrmGeral::TfrmGeral(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmGeral"));
    setWindowTitle(vendor::tagline() + QStringLiteral(" - Formulario de Selecionar"));
    setModal(true);
    // Later dialogs work on their own but askPeriod and keptPeriod ignore them.
    if (!g_instance) g_instance = this;

    auto *v = new QVBoxLayout(this);
    m_text = new QGroupBox(this);
    m_text->setObjectName(QStringLiteral("GroupDigite"));
    auto *tl = new QHBoxLayout(m_text);
    auto *lbl = new QLabel(QStringLiteral("Digite"), m_text);
    auto *edt = new QLineEdit(m_text);
    edt->setObjectName(QStringLiteral("edtDigite"));
    lbl->setBuddy(edt);
    tl->addWidget(lbl);
    tl->addWidget(edt);
    m_combo = new QGroupBox(this);
    m_combo->setObjectName(QStringLiteral("GroupLista"));
    auto *cl = new QHBoxLayout(m_combo);
    cl->addWidget(new QComboBox(m_combo));

    m_period = new QGroupBox(this);
    m_period->setObjectName(QStringLiteral("GroupPeriodo"));
    auto *pl = new QHBoxLayout(m_period);
    DTI = dateEdit(m_period, "DTI");
    DTF = dateEdit(m_period, "DTF");
    auto *li = new QLabel(QStringLiteral("Data Inicial"), m_period);
    auto *lf = new QLabel(QStringLiteral("Data Final"), m_period);
    li->setBuddy(DTI);
    lf->setBuddy(DTF);
    DTI->setAccessibleName(li->text());
    DTF->setAccessibleName(lf->text());
    pl->addWidget(li);
    pl->addWidget(DTI);
    pl->addSpacing(12);
    pl->addWidget(lf);
    pl->addWidget(DTF);

    m_buttons = new QGroupBox(this);
    m_buttons->setObjectName(QStringLiteral("GroupBotoes"));
    auto *bl = new QHBoxLayout(m_buttons);
    auto *ok = new QPushButton(QStringLiteral("OK"), m_buttons);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), m_buttons);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bl->addStretch(1);
    bl->addWidget(ok);
    bl->addWidget(cancel);

    // All four groups start hidden; run shows only the period and buttons, so the text and list
    // groups stay hidden here.
    for (QGroupBox *g : {m_text, m_combo, m_period, m_buttons}) {
        v->addWidget(g);
        g->hide();
    }
}

TfrmGeral::~TfrmGeral() {
    // Only the registered dialog clears the pointer, so another dialog's destruction cannot
    // unregister it.
    if (g_instance == this) g_instance = nullptr;
}

std::optional<Period> askPeriod(QWidget *parent) {
    // The constructor registers the new dialog, so the pointer need not be kept. It is owned by
    // the parent window, or unowned when `parent` is null.
    if (!g_instance) new TfrmGeral(parent ? parent->window() : nullptr);
    TfrmGeral *dialog = g_instance;
    // On cancel nothing is returned, but the pickers keep what was shown for the next call.
    if (!dialog->run()) return std::nullopt;
    return Period{dialog->dti(), dialog->dtf()};
}

TfrmGeral *runPeriodDialog() { return g_instance; }

Period keptPeriod() {
    // With no dialog the period is today to today.
    if (!g_instance) return {QDate::currentDate(), QDate::currentDate()};
    return {g_instance->dti(), g_instance->dtf()};
}

bool TfrmGeral::run() {
    // Only the first call resets both pickers to today; later calls show the last dates entered.
    if (m_tag == 0) {
        m_tag = 1;
        DTI->setDate(QDate::currentDate());
        DTF->setDate(QDate::currentDate());
    }
    // Saved so the dialog returns to this size after the fixed height is lifted.
    const QSize before = size();
    m_period->show();
    m_buttons->show();
    // Only the period and the buttons: the dialog is as tall as they are.
    adjustSize();
    // Fixing the height stops vertical resizing while only these two groups are shown.
    setFixedHeight(sizeHint().height());
    const int r = exec();
    TrimMemory();
    m_buttons->hide();
    m_period->hide();
    // These two lines undo setFixedHeight, which set both limits, before the old size is restored.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(before);
    // Only OK accepts; Cancelar, Esc and closing all reject.
    return r == QDialog::Accepted;
}

QDate TfrmGeral::dti() const { return DTI->date(); }
QDate TfrmGeral::dtf() const { return DTF->date(); }

}  // namespace cr
