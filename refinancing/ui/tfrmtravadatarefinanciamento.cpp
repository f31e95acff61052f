/*
 * Asks for the movement date of a refinancing and opens the refinancing window for it. The date
 * field starts at the current moment. Confirma checks the picked date against today through
 * dateProblem and, only when it passes, runs a TFrmFinanciamento modally with that date and the
 * operator name shown in label2. This dialog stays open afterwards, so the operator can confirm
 * again for another refinancing; Close ends it.
 */
#include "refinancing/ui/tfrmtravadatarefinanciamento.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/vendor.h"
#include "refinancing/ui/tfrmfinanciamento.h"
#include "widgets/dateedit.h"

namespace cr {

TFrmTravaDataRefinanciamento::TFrmTravaDataRefinanciamento(const QString &operatorName,
                                                           QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmTravaDataRefinanciamento"));
    setWindowTitle(vendor::contact());
    auto *v = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Digite a Data do Movimento Refinanciamento"), this);
    header->setObjectName(QStringLiteral("Panel1"));
    QFont f = header->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    header->setFont(f);
    header->setAlignment(Qt::AlignCenter);
    v->addWidget(header);

    DTITrans = new DateEdit(this);
    DTITrans->setObjectName(QStringLiteral("DTITrans"));
    DTITrans->setDateTime(QDateTime::currentDateTime());
    DTITrans->setAccessibleName(QStringLiteral("Data do Movimento"));
    header->setBuddy(DTITrans);
    v->addWidget(DTITrans);
    label2 = new QLabel(operatorName, this);
    label2->setObjectName(QStringLiteral("label2"));
    v->addWidget(label2);

    auto *buttons = new QHBoxLayout;
    btnConfirma = new QPushButton(QStringLiteral("Confirma"), this);
    btnConfirma->setObjectName(QStringLiteral("TSpeedButton"));
    // Not auto-default, so pressing Enter in the date field does not press Confirma or Close.
    btnConfirma->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("TSpeedButton11"));
    btnClose->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnConfirma);
    buttons->addWidget(btnClose);
    v->addLayout(buttons);
    connect(btnConfirma, &QPushButton::clicked, this, &TFrmTravaDataRefinanciamento::confirma);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

QString TFrmTravaDataRefinanciamento::dateProblem(const QDate &picked, const QDate &today) {
    // A date is accepted only when valid and not after today: today itself passes, the day after
    // today gets the message followed by both dates, and an invalid date fails too.
    if (picked.isValid() && picked <= today) return {};
    return QStringLiteral("Data Selecionada é Superior a Data do Dia !!!") +
           br::formatDate(picked) + QStringLiteral("  -  ") + br::formatDate(today);
}

void TFrmTravaDataRefinanciamento::confirma() {
    const QDate picked = DTITrans->date();
    const QString problem = dateProblem(picked, QDate::currentDate());
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), problem);
        // Focus goes back to the date so the operator can correct it at once.
        DTITrans->setFocus();
        return;
    }
    {
        TFrmFinanciamento w(picked, label2->text(), this);
        w.exec();
    }
    TrimMemory();
}

}  // namespace cr
