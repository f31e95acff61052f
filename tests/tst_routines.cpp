/*
 * Unit tests for the shared helpers: RoundDecimals and its binary-storage edge cases, loading
 * Admin.ini into cr::Settings, the late-fee and grace checks with their warning texts, Brazilian
 * number masks, comma-decimal and dd/MM/yyyy parsing, and the clock text. Each data-driven test
 * has an x_data slot that adds typed columns and named rows, and QtTest runs slot x once per row,
 * which reads the row through QFETCH. Settings rows name the member to check as a string, and
 * settingsField turns that name into the loaded value, so one slot covers many keys.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/settings.h"

namespace {

// Maps a field name from a data row to the loaded member, wrapped in a QVariant so one column can
// hold ints, doubles and strings; an unknown name aborts the whole run through qFatal rather than
// failing one row, so a row for a new field needs a branch here first.
QVariant settingsField(const cr::Settings &s, const QString &name) {
    if (name == u"porta") return s.porta;
    if (name == u"servidor") return s.servidor;
    if (name == u"banco") return s.banco;
    if (name == u"jurosDia") return s.jurosDia;
    if (name == u"senhaReceber") return s.senhaReceber;
    if (name == u"filtroRelatorioFiscal") return s.filtroRelatorioFiscal;
    if (name == u"troco") return s.troco;
    if (name == u"lojaPorta") return s.lojaPorta;
    if (name == u"lojaBanco") return s.lojaBanco;
    if (name == u"naoHabilitado01") return s.naoHabilitado01;
    qFatal("unknown settings field %s", qPrintable(name));
}

}  // namespace

// Test object run by QTEST_GUILESS_MAIN; each private slot is a test, and each x_data slot feeds
// rows to the slot named x.
class TstRoutines : public QObject {
    Q_OBJECT

private slots:
    void roundDecimals_data();
    void roundDecimals();
    void roundDecimalsKeepsNonFinite();
    void settingsLoad_data();
    void settingsLoad();
    void settingsMissingFileGivesDefaults();
    void lateChargeSettings_data();
    void lateChargeSettings();
    void formatFloat_data();
    void formatFloat();
    void parseDouble_data();
    void parseDouble();
    void parseDate_data();
    void parseDate();
    void currentTimeText();
};

void TstRoutines::roundDecimals_data() {
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    // 0.125 is exactly representable, so it is a true half and rounds to 0.13; the negative row
    // pins that the tie goes away from zero, to -0.13, not to the even digit.
    QTest::newRow("exact half rounds up") << 2 << 0.125 << 0.13;
    QTest::newRow("negative half rounds away from zero") << 2 << -0.125 << -0.13;
    // 2.675 and 1.005 are held as doubles slightly below the half and still read below it at 18
    // significant digits, so they round down to 2.67 and 1.0.
    QTest::newRow("2.675 is stored just below the half") << 2 << 2.675 << 2.67;
    QTest::newRow("1.005 is stored just below the half") << 2 << 1.005 << 1.0;
    // 1234567.891 needs ten significant digits; the row checks that none of the seven integer
    // digits are lost while the cents round to .89.
    QTest::newRow("wider than the minimum width") << 2 << 1234567.891 << 1234567.89;
    // 1000.005 is stored as 1000.00499999999999545..., which is 1000.005 at
    // 18 significant digits.
    QTest::newRow("eighteen digits reach the half") << 2 << 1000.005 << 1000.01;
    // A rounding carry runs through every nine into a new integer digit: 99.995 becomes 100.0.
    QTest::newRow("carry through nines") << 2 << 99.995 << 100.0;
    QTest::newRow("zero") << 2 << 0.0 << 0.0;
    // -0.001 rounds to zero, and the slot's sign-bit check below requires plain 0.0 rather than
    // -0.0.
    QTest::newRow("tiny negative becomes zero") << 2 << -0.001 << 0.0;
    // Large magnitudes leave few bits for the fraction; the expected values pin that 1e15 is
    // unchanged and that 123456789012.345 still rounds its cents up to .35.
    QTest::newRow("large value") << 2 << 1e15 << 1e15;
    QTest::newRow("large value with cents") << 2 << 123456789012.345 << 123456789012.35;
    // With zero digits the same half-away-from-zero rule gives whole numbers: 2.5 to 3, -2.5 to
    // -3, 0.49 to 0.
    QTest::newRow("no decimals half up") << 0 << 2.5 << 3.0;
    QTest::newRow("no decimals negative half") << 0 << -2.5 << -3.0;
    QTest::newRow("no decimals below half") << 0 << 0.49 << 0.0;
}

void TstRoutines::roundDecimals() {
    QFETCH(int, digits);
    QFETCH(double, value);
    QFETCH(double, expected);
    const double got = RoundDecimals(digits, value);
    QCOMPARE(got, expected);
    // -0.0 == 0.0 holds in C++, so QCOMPARE cannot tell a negative zero apart; std::signbit is
    // what catches a result such as -0.001 rounding to -0.0.
    QVERIFY2(got != 0 || !std::signbit(got), "zero must not carry a minus sign");
}

// Infinities come back unchanged and NaN stays NaN; NaN is checked with std::isnan because NaN
// never compares equal to itself.
void TstRoutines::roundDecimalsKeepsNonFinite() {
    const double inf = std::numeric_limits<double>::infinity();
    QCOMPARE(RoundDecimals(2, inf), inf);
    QCOMPARE(RoundDecimals(2, -inf), -inf);
    QVERIFY(std::isnan(RoundDecimals(2, std::nan(""))));
}

void TstRoutines::settingsLoad_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Rows hold raw bytes, not QString, so encodings, a BOM and CRLF reach the loader exactly as
    // written.
    const QByteArray local = "[LOCAL]\n";
    QTest::newRow("port") << local + "PORTA=3307\n"
                          << "porta" << QVariant(3307);
    // A non-numeric port yields 0 rather than an error.
    QTest::newRow("port not a number") << local + "PORTA=abc\n"
                                       << "porta" << QVariant(0);
    QTest::newRow("interest with decimal comma") << local + "JUROSDIA=0,33\n"
                                                 << "jurosDia" << QVariant(0.33);
    // The decimal separator must be a comma; JUROSDIA=0.33 does not parse and loads as 0.0.
    QTest::newRow("interest with decimal point does not parse") << local + "JUROSDIA=0.33\n"
                                                                << "jurosDia" << QVariant(0.0);
    // Blanks around both key and value are trimmed: 'TROCO =  50,5  ' loads 50.5.
    QTest::newRow("change with blanks around the value") << local + "TROCO =  50,5  \n"
                                                         << "troco" << QVariant(50.5);
    // A key absent from the file keeps its built-in default.
    QTest::newRow("missing key keeps password default")
        << local + "SERVIDOR=loja\n"
        << "senhaReceber" << QVariant(QStringLiteral("KLUMP"));
    // Values keep their case, unlike section and key names.
    QTest::newRow("fiscal filter kept in lower case")
        << local + "FILTRORELATORIOFISCAL=f\n"
        << "filtroRelatorioFiscal" << QVariant(QStringLiteral("f"));
    // A key under a section other than [LOCAL] does not fill a LOCAL field, so servidor stays an
    // empty string.
    QTest::newRow("missing section")
        << QByteArray("[GERAL]\nNAOHABILITADO01=caixa\n") << "servidor" << QVariant(QString());
    QTest::newRow("names are case-insensitive")
        << QByteArray("[local]\nServidor=192.168.0.10\n") << "servidor"
        << QVariant(QStringLiteral("192.168.0.10"));
    QTest::newRow("CRLF line ends") << QByteArray("[LOCAL]\r\nBANCO=telvo\r\nPORTA=3306\r\n")
                                    << "banco" << QVariant(QStringLiteral("telvo"));
    QTest::newRow("value holding an equals sign")
        << local + "SENHARECEBER=a=b\n"
        << "senhaReceber" << QVariant(QStringLiteral("a=b"));
    // Lines starting with ';' or '#' are skipped, so only the uncommented BANCO line counts.
    QTest::newRow("commented key is ignored") << local + ";BANCO=velho\n#BANCO=outro\nBANCO=novo\n"
                                              << "banco" << QVariant(QStringLiteral("novo"));
    // PORTA appears in two sections; the one under [LOJA] fills lojaPorta, so keys are read per
    // section.
    QTest::newRow("same key in another section")
        << QByteArray("[LOCAL]\nPORTA=3306\n[LOJA]\nPORTA=3310\n") << "lojaPorta" << QVariant(3310);
    // The rows expect bytes that are not valid UTF-8 to decode as Windows-1252, and a UTF-8 file
    // with a BOM to decode as UTF-8 with the BOM dropped.
    QTest::newRow("Windows-1252 text")
        << QByteArray("[GERAL]\nNAOHABILITADO01=Jo\xE3o \x80\n") << "naoHabilitado01"
        << QVariant(QString::fromUtf8("João €"));
    QTest::newRow("UTF-8 text with BOM")
        << QByteArray("\xEF\xBB\xBF[GERAL]\nNAOHABILITADO01=Jo\xC3\xA3o\n") << "naoHabilitado01"
        << QVariant(QString::fromUtf8("João"));
}

void TstRoutines::settingsLoad() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // Each row writes its bytes to Admin.ini in a fresh temporary directory, removed when dir goes
    // out of scope, so rows never see each other's files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();

    QCOMPARE(settingsField(cr::Settings::load(path), field), expected);
}

// With no file, load does not fail and every checked field holds its default, two of them
// non-empty.
void TstRoutines::settingsMissingFileGivesDefaults() {
    QTemporaryDir dir;
    const cr::Settings s = cr::Settings::load(dir.filePath(QStringLiteral("Admin.ini")));
    QCOMPARE(s.porta, 0);
    QCOMPARE(s.servidor, QString());
    QCOMPARE(s.banco, QString());
    QCOMPARE(s.jurosDia, 0.0);
    QCOMPARE(s.senhaReceber, QStringLiteral("KLUMP"));
    QCOMPARE(s.filtroRelatorioFiscal, QStringLiteral("N"));
    QCOMPARE(s.naoHabilitado01, QString());
}

void TstRoutines::lateChargeSettings_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("multa");
    QTest::addColumn<int>("carencia");
    QTest::addColumn<QStringList>("avisos");

    const QByteArray local = "[LOCAL]\n";
    // An empty [LOCAL] section leaves fee and grace at 0 with no warnings.
    QTest::newRow("not set") << local << 0.0 << 0 << QStringList();
    QTest::newRow("fee and grace") << local + "MULTARECEBER=1,5\nCARENCIARECEBER=5\n"
                                   << 1.5 << 5 << QStringList();
    // A fee above 2 is clamped to 2 and a warning is appended to avisos; the full text is
    // compared, so any change of wording must be made here too.
    QTest::newRow("fee above the legal limit")
        << local + "MULTARECEBER=2,5\n"
        << 2.0 << 0
        << QStringList{
               "A multa de 2,5% em Admin.ini passa do limite de 2% do Código de Defesa do "
               "Consumidor; será usada 2%."};
    // Negative or unreadable values fall back to 0 with one warning each; a grace of 2,5 counts as
    // invalid because grace is whole days, and the last row checks that both warnings arrive, fee
    // first.
    const QString badFee =
        "[LOCAL] MULTARECEBER em Admin.ini não é um percentual válido; será usada 0%.";
    const QString badGrace =
        "[LOCAL] CARENCIARECEBER em Admin.ini não é um número de dias válido; será usada 0.";
    QTest::newRow("negative fee") << local + "MULTARECEBER=-1\n" << 0.0 << 0 << QStringList{badFee};
    QTest::newRow("unreadable fee") << local + "MULTARECEBER=dois\n"
                                    << 0.0 << 0 << QStringList{badFee};
    QTest::newRow("negative grace") << local + "CARENCIARECEBER=-2\n"
                                    << 0.0 << 0 << QStringList{badGrace};
    QTest::newRow("fractional grace and bad fee") << local + "MULTARECEBER=x\nCARENCIARECEBER=2,5\n"
                                                  << 0.0 << 0 << QStringList{badFee, badGrace};
}

void TstRoutines::lateChargeSettings() {
    QFETCH(QByteArray, ini);
    QFETCH(double, multa);
    QFETCH(int, carencia);
    QFETCH(QStringList, avisos);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    const cr::Settings s = cr::Settings::load(path);
    // 1,5 must load as exactly 1.5, and the warnings are compared as a whole list, so their order
    // matters.
    QCOMPARE(s.multaReceber, multa);
    QCOMPARE(s.carenciaReceber, carencia);
    QCOMPARE(s.avisos, avisos);
}

void TstRoutines::formatFloat_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Masks use ',' for grouping and '.' for decimals, while the output uses Brazilian separators:
    // '#,##0.00' on 1234.5 gives '1.234,50'.
    QTest::newRow("money with thousands") << "#,##0.00" << 1234.5 << "1.234,50";
    QTest::newRow("negative money rounds away from zero") << "#,##0.00" << -1234.567 << "-1.234,57";
    QTest::newRow("money zero") << "#,##0.00" << 0.0 << "0,00";
    QTest::newRow("money millions") << "#,##0.00" << 1234567.891 << "1.234.567,89";
    // As with RoundDecimals, a value that rounds to zero shows no minus sign.
    QTest::newRow("tiny negative shows no sign") << "#,##0.00" << -0.001 << "0,00";
    // Extra '#' before the grouping adds no padding; wider masks give the same text.
    QTest::newRow("wider mask same output") << "###,##0.00" << 1234.5 << "1.234,50";
    QTest::newRow("widest mask same output") << "####,##0.00" << -1234.567 << "-1.234,57";
    // A mask of only '#' prints zero as an empty string and rounds other values to whole numbers:
    // 123.6 becomes 124.
    QTest::newRow("optional digits hide zero") << "#####" << 0.0 << "";
    QTest::newRow("optional digits round") << "#####" << 123.6 << "124";
    QTest::newRow("no thousands flag") << "0.00" << 1234.5 << "1234,50";
    QTest::newRow("whole value gets decimals") << "0.00" << 3.0 << "3,00";
    QTest::newRow("half rounds up") << "0.00" << 0.125 << "0,13";
    QTest::newRow("2.675 stays below the half") << "0.00" << 2.675 << "2,67";
    // 999.995 rounds up to 1000.00 and the carry creates a new thousands group: '1.000,00'.
    QTest::newRow("carry adds a thousands group") << "#,##0.00" << 999.995 << "1.000,00";
    // '#' after the decimal point drops trailing zeros, so 2.5 shows one decimal.
    QTest::newRow("optional decimals trimmed") << "0.##" << 2.5 << "2,5";
    // An empty mask still formats with a decimal comma: 0.1 gives '0,1'.
    QTest::newRow("empty mask") << "" << 0.1 << "0,1";
}

void TstRoutines::formatFloat() {
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(br::formatFloat(mask, value), expected);
}

void TstRoutines::parseDouble_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");

    // '.' is accepted only as a thousands separator between groups of three and ',' only as the
    // decimal mark; '1.23,4' fails on its short group and '0.33' fails because a point is never a
    // decimal mark.
    QTest::newRow("decimal comma") << "0,33" << true << 0.33;
    QTest::newRow("thousands and comma") << "1.234,56" << true << 1234.56;
    QTest::newRow("several groups, negative") << "-1.234.567,5" << true << -1234567.5;
    QTest::newRow("blanks around") << "  42  " << true << 42.0;
    QTest::newRow("leading comma") << ",5" << true << 0.5;
    QTest::newRow("misplaced group") << "1.23,4" << false << 0.0;
    QTest::newRow("decimal point") << "0.33" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("letters") << "12a" << false << 0.0;
}

void TstRoutines::parseDouble() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    double got = 0;
    QCOMPARE(br::parseDouble(text, &got), ok);
    if (ok) QCOMPARE(got, expected);

    // Whole numbers follow the same rules.
    int whole = 0;
    // The same text also goes through parseInt, which must succeed only when parseDouble did, the
    // value is whole and there is no comma: '  42  ' gives 42, while ',5' and '0,33' fail.
    const bool integral = ok && expected == std::trunc(expected) && !text.contains(u',');
    QCOMPARE(br::parseInt(text, &whole), integral);
    if (integral) QCOMPARE(whole, int(expected));
}

void TstRoutines::parseDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    // Dates are day/month/year; two-digit years up to 50 land in the 2000s, 51 and later in the
    // 1900s.
    QTest::newRow("full date") << "04/02/2025" << QDate(2025, 2, 4);
    QTest::newRow("single-digit day and month") << "4/2/2025" << QDate(2025, 2, 4);
    QTest::newRow("two-digit year up to 50") << "31/12/50" << QDate(2050, 12, 31);
    QTest::newRow("two-digit year after 50") << "01/01/51" << QDate(1951, 1, 1);
    // An impossible day, month-first text, ISO text and empty input all give an invalid QDate.
    QTest::newRow("no such day") << "30/02/2024" << QDate();
    QTest::newRow("month 13") << "01/13/2024" << QDate();
    QTest::newRow("ISO text") << "2024-01-01" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TstRoutines::parseDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const QDate got = br::parseDate(text);
    QCOMPARE(got, expected);
    // Every valid date must survive a round trip through formatDate and back, so the two functions
    // agree on the format.
    if (got.isValid()) QCOMPARE(br::parseDate(br::formatDate(got)), got);
}

void TstRoutines::currentTimeText() {
    const QString text = CurrentTimeText();
    // The text must be exactly HH:mm:ss with two-digit fields; the pattern alone accepts 29:59:59,
    // so QTime::fromString also checks that the hour exists.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY(QTime::fromString(text, QStringLiteral("HH:mm:ss")).isValid());
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so no display is needed; the moc include compiles
// the Q_OBJECT code of the class declared in this .cpp.
QTEST_GUILESS_MAIN(TstRoutines)
#include "tst_routines.moc"
