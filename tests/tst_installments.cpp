// The one rule for the amount due with daily interest, a late fee and a
// grace period, and the carnê's sentence on those charges. No server.
#include <QtTest>

#include "receivables/installments.h"
#include "tests/support/money.h"

using crtest::money;

// Calls receivables::dueOf, batchDueOf and chargesLine directly with fixed dates and compares
// cent-rounded strings.
class TstInstallments : public QObject {
    Q_OBJECT

private slots:
    void amountDue_data();
    void amountDue();
    void batchCountsNoDiscount();
    void chargesLine_data();
    void chargesLine();
};

// daysLate is how many days before the reference day the installment fell due, and a negative
// value means it is not yet due. dias, fee and due are the expected day count, fee and total.
void TstInstallments::amountDue_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("desconto");
    QTest::addColumn<int>("daysLate");
    QTest::addColumn<double>("jurosDia");
    QTest::addColumn<double>("multa");
    QTest::addColumn<int>("carencia");
    QTest::addColumn<int>("dias");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("due");

    // Interest is simple and daily: 100 × 0.33% × 10 = 3.30, giving 103.30.
    QTest::newRow("no fee, no grace: interest alone")
        << 100.0 << 0.0 << 10 << 0.33 << 0.0 << 0 << 10 << "0.00"
        << "103.30";
    QTest::newRow("fee 2% ten days late") << 100.0 << 0.0 << 10 << 0.33 << 2.0 << 0 << 10 << "2.00"
                                          << "105.30";
    // Once past the grace period, interest counts all 10 days from the due date, not just the 5
    // after grace: 100 + 2.00 + 3.30 = 105.30.
    QTest::newRow("past grace: interest from the due date")
        << 100.0 << 0.0 << 10 << 0.33 << 2.0 << 5 << 10 << "2.00"
        << "105.30";
    // Within the grace period neither the fee nor interest is charged, yet dias still reports 4.
    QTest::newRow("4 days within 5 of grace")
        << 100.0 << 0.0 << 4 << 0.33 << 2.0 << 5 << 4 << "0.00"
        << "100.00";
    // The grace bound is inclusive, so 5 days late with 5 days of grace charges nothing.
    QTest::newRow("the 5th day is the last of grace")
        << 100.0 << 0.0 << 5 << 0.33 << 2.0 << 5 << 5 << "0.00"
        << "100.00";
    // The fee of 2.00 plus 100 × 0.33% × 6 = 1.98 gives 103.98.
    QTest::newRow("6 days, 5 of grace") << 100.0 << 0.0 << 6 << 0.33 << 2.0 << 5 << 6 << "2.00"
                                        << "103.98";
    // 50.10 × 2% = 1.002 shows as 1.00. Interest of 50.10 × 3.3% ≈ 1.65 gives 50.10 + 1.00 + 1.65
    // = 52.75.
    QTest::newRow("fee rounded to the cent")
        << 50.10 << 0.0 << 10 << 0.33 << 2.0 << 0 << 10 << "1.00"
        << "52.75";
    QTest::newRow("fee without interest, 1 day")
        << 80.0 << 0.0 << 1 << 0.0 << 2.0 << 0 << 1 << "1.60"
        << "81.60";
    // The discount comes off after the charges: 100 + 2.00 + 3.30 − 5 = 100.30.
    QTest::newRow("discount comes off the total")
        << 100.0 << 5.0 << 10 << 0.33 << 2.0 << 0 << 10 << "2.00"
        << "100.30";
    QTest::newRow("due today: nothing charged")
        << 100.0 << 0.0 << 0 << 0.33 << 2.0 << 0 << 0 << "0.00"
        << "100.00";
    // A due date after the reference day gives 0 days, never a negative count.
    QTest::newRow("not yet due") << 100.0 << 0.0 << -3 << 0.33 << 2.0 << 0 << 0 << "0.00"
                                 << "100.00";
}

// The reference day is fixed at 20 March 2025, and the due date is set daysLate days before it.
void TstInstallments::amountDue() {
    QFETCH(double, valor);
    QFETCH(double, desconto);
    QFETCH(int, daysLate);
    QFETCH(double, jurosDia);
    QFETCH(double, multa);
    QFETCH(int, carencia);
    QFETCH(int, dias);
    QFETCH(QString, fee);
    QFETCH(QString, due);

    const QDate on(2025, 3, 20);
    const receivables::Due d =
        receivables::dueOf(valor, desconto, on.addDays(-daysLate), on, {jurosDia, multa, carencia});
    QCOMPARE(d.dias, dias);
    QCOMPARE(money(d.multa), fee);
    QCOMPARE(money(d.mtotalPg), due);
    // valorjuros minus mtotalPg must equal the discount, so valorjuros is the total before the
    // discount is taken off.
    QCOMPARE(money(d.valorjuros - d.mtotalPg), money(desconto));
}

// batchDueOf takes no discount, so valorjuros and mtotalPg agree: 100 + 2.00 fee + 1.98 interest =
// 103.98 for 6 days late with 5 days of grace.
void TstInstallments::batchCountsNoDiscount() {
    const QDate on(2025, 3, 20);
    const receivables::Due d = receivables::batchDueOf(100, on.addDays(-6), on, {0.33, 2, 5});
    QCOMPARE(money(d.valorjuros), QString("103.98"));
    QCOMPARE(money(d.mtotalPg), QString("103.98"));
}

// Each row gives interest, fee and grace, then the exact carnê sentence, with decimals written
// with a comma.
void TstInstallments::chargesLine_data() {
    QTest::addColumn<double>("jurosDia");
    QTest::addColumn<double>("multa");
    QTest::addColumn<int>("carencia");
    QTest::addColumn<QString>("line");

    QTest::newRow("fee and interest")
        << 0.33 << 2.0 << 0 << "Após o vencimento: multa de 2% e juros de 0,33% ao dia";
    QTest::newRow("with grace")
        << 0.33 << 2.0 << 5
        << "Após o vencimento: multa de 2% e juros de 0,33% ao dia, após 5 dias de carência";
    QTest::newRow("interest only, as before")
        << 0.33 << 0.0 << 0 << "Após o vencimento: juros de 0,33% ao dia";
    // One day of grace takes the singular "dia".
    QTest::newRow("fee only, one day of grace")
        << 0.0 << 1.5 << 1 << "Após o vencimento: multa de 1,5%, após 1 dia de carência";
    // With neither fee nor interest the sentence is empty, even when grace days are set.
    QTest::newRow("nothing charged") << 0.0 << 0.0 << 5 << QString();
}

void TstInstallments::chargesLine() {
    QFETCH(double, jurosDia);
    QFETCH(double, multa);
    QFETCH(int, carencia);
    QFETCH(QString, line);
    // The braces build the same interest, fee, grace settings that dueOf takes.
    QCOMPARE(receivables::chargesLine({jurosDia, multa, carencia}), line);
}

// QTEST_GUILESS_MAIN is used because no widgets are created.
QTEST_GUILESS_MAIN(TstInstallments)
#include "tst_installments.moc"
