// PIX BR Code: key checks, beneficiary texts and the payload, against the
// Central Bank manual's example and a payload worked out field by field.
#include <QtTest>

#include "core/pix.h"
#include "core/settings.h"

// Each private slot runs as one Qt Test function. A slot named with "_data" fills a table that its
// same-named slot reads back through QFETCH, and that slot runs once per row.
class TestPix : public QObject {
    Q_OBJECT
private slots:
    void manualExample();
    void workedExample();
    void keys_data();
    void keys();
    void merchantTexts_data();
    void merchantTexts();
    void amounts_data();
    void amounts();
    void txIds_data();
    void txIds();
    void settingsNotices();
};

// The payload built from a random (UUID) key, a name, a city, 0 cents and "***" as transaction id.
// The expected string has no field 54 between 5303986 and 5802BR, so zero cents adds no amount
// field.
void TestPix::manualExample() {
    const pix::Merchant m{QStringLiteral("123e4567-e12b-12d1-a456-426655440000"),
                          QStringLiteral("Fulano de Tal"), QStringLiteral("BRASILIA")};
    // payload returns an optional-like result: the test checks that it holds a value before
    // dereferencing it.
    const auto p = pix::payload(m, 0, QStringLiteral("***"));
    QVERIFY(p);
    // The last four characters are field 63's value. They are a CRC computed over everything
    // before them, "6304" included, so changing any earlier character changes them.
    QCOMPARE(*p, QStringLiteral("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-"
                                "4266554400005204000053039865802BR5913Fulano de Tal6008BRASILIA"
                                "62070503***63041D3D"));
}

void TestPix::workedExample() {
    // 00 02 "01"; 26 33 = 00 14 br.gov.bcb.pix + 01 11 52998224725; 52 04 0000;
    // 53 03 986; 54 07 1234.50; 58 02 BR; 59 21 JOSE DA SILVA ACOUGUE;
    // 60 09 SAO PAULO; 62 10 = 05 06 CR4711; 63 04 54BC.
    pix::Merchant m;
    // checkKey strips the dots and dash, so the account template holds the 11 digits. Its length
    // is 4 + 14 for br.gov.bcb.pix plus 4 + 11 for the key, which is 33.
    m.key = pix::checkKey(QStringLiteral("529.982.247-25")).value;
    // Accents are dropped and the text is upper-cased. The result, "JOSE DA SILVA ACOUGUE", is 21
    // characters, under the limit of 25, so field 59 is written with length 21.
    m.name = pix::merchantText(QStringLiteral("José da Silva Açougue"), 25);
    // "SAO PAULO" has 9 characters, within the city limit of 15, which gives field 60 length 09.
    m.city = pix::merchantText(QStringLiteral("São Paulo"), 15);
    // 123450 cents render as "1234.50", seven characters, so field 54 has length 07. The txid
    // becomes 05 06 CR4711 inside template 62, whose length is 4 + 6 = 10.
    const auto p = pix::payload(m, 123450, QStringLiteral("CR4711"));
    QVERIFY(p);
    QCOMPARE(*p, QStringLiteral("000201"
                                "26330014br.gov.bcb.pix011152998224725"
                                "52040000"
                                "5303986"
                                "54071234.50"
                                "5802BR"
                                "5921JOSE DA SILVA ACOUGUE"
                                "6009SAO PAULO"
                                "62100506CR4711"
                                "630454BC"));
}

// Each row gives the text as typed, the expected KeyKind and the normalized value. Every refused
// key must come back Invalid with an empty value.
void TestPix::keys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    // The kind column is declared int, so each enum value is cast before it goes into a row.
    const int invalid = int(pix::KeyKind::Invalid);
    QTest::newRow("cpf with dots and dash")
        << "529.982.247-25" << int(pix::KeyKind::Cpf) << "52998224725";
    QTest::newRow("cpf digits") << "11144477735" << int(pix::KeyKind::Cpf) << "11144477735";
    // Both check digits are verified: a change in either one refuses the CPF, and a CPF of
    // repeated digits is refused too.
    QTest::newRow("cpf wrong second digit") << "529.982.247-26" << invalid << "";
    QTest::newRow("cpf wrong first digit") << "52998224715" << invalid << "";
    QTest::newRow("cpf all same digits") << "111.111.111-11" << invalid << "";
    QTest::newRow("cnpj numeric punctuated")
        << "11.222.333/0001-81" << int(pix::KeyKind::Cnpj) << "11222333000181";
    QTest::newRow("cnpj numeric wrong digit") << "11.222.333/0001-82" << invalid << "";
    // An alphanumeric CNPJ keeps its upper-case letters with the punctuation stripped. A
    // lower-case copy of the same key is refused, not upper-cased.
    QTest::newRow("cnpj alphanumeric")
        << "12.ABC.345/01DE-35" << int(pix::KeyKind::Cnpj) << "12ABC34501DE35";
    QTest::newRow("cnpj alphanumeric wrong digit") << "12ABC34501DE36" << invalid << "";
    QTest::newRow("cnpj alphanumeric lower case") << "12abc34501de35" << invalid << "";
    QTest::newRow("cnpj all zeros") << "00000000000000" << invalid << "";
    QTest::newRow("email") << "financeiro@loja-centro.com.br" << int(pix::KeyKind::Email)
                           << "financeiro@loja-centro.com.br";
    // An email with an upper-case letter is refused, not folded to lower case. A domain without a
    // dot is refused as well.
    QTest::newRow("email upper case") << "Financeiro@loja.com.br" << invalid << "";
    QTest::newRow("email without domain dot") << "financeiro@loja" << invalid << "";
    // 65 letters plus "@loja.com.br" (12 characters) make 77 characters, which is accepted. One
    // letter more, 78, is refused.
    QTest::newRow("email 77 characters")
        << QString(QString(65, u'a') + "@loja.com.br") << int(pix::KeyKind::Email)
        << QString(QString(65, u'a') + "@loja.com.br");
    QTest::newRow("email 78 characters")
        << QString(QString(66, u'a') + "@loja.com.br") << invalid << "";
    // Phones are "+55" followed by the digits the row names count: 11 and 10 digits pass, 9 and 12
    // fail.
    QTest::newRow("phone 11 digits")
        << "+5511987654321" << int(pix::KeyKind::Phone) << "+5511987654321";
    QTest::newRow("phone 10 digits")
        << "+551133334444" << int(pix::KeyKind::Phone) << "+551133334444";
    QTest::newRow("phone 9 digits") << "+55113333444" << invalid << "";
    QTest::newRow("phone 12 digits") << "+55119876543210" << invalid << "";
    // Another country code, or a missing leading plus, refuses the phone.
    QTest::newRow("phone other country") << "+5411987654321" << invalid << "";
    QTest::newRow("phone without plus") << "5511987654321" << invalid << "";
    // UUID keys are accepted only in lower case. An upper-case UUID, or one with a final group one
    // digit short (35 characters), is refused.
    QTest::newRow("uuid") << "123e4567-e12b-12d1-a456-426655440000" << int(pix::KeyKind::Random)
                          << "123e4567-e12b-12d1-a456-426655440000";
    QTest::newRow("uuid upper case") << "123E4567-E12B-12D1-A456-426655440000" << invalid << "";
    QTest::newRow("uuid short") << "123e4567-e12b-12d1-a456-42665544000" << invalid << "";
    QTest::newRow("empty") << "" << invalid << "";
}

// Both kind and value are compared, so a refused key must also return an empty value.
void TestPix::keys() {
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(QString, value);
    const pix::Key k = pix::checkKey(typed);
    QCOMPARE(int(k.kind), kind);
    QCOMPARE(k.value, value);
}

// Each row gives the raw text, a length limit, the expected folded and upper-cased text, and
// whether the limit cut it.
void TestPix::merchantTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cut");
    QTest::newRow("accents and case")
        << "Lojas Conceição & Irmãos" << 25 << "LOJAS CONCEICAO & IRMAOS" << false;
    // The folded "COMERCIO DE MOVEIS GUIMARAES LTDA" is cut after 25 characters: 9 + 3 + 7 + 6
    // gives "COMERCIO DE MOVEIS GUIMAR".
    QTest::newRow("name cut at 25")
        << "Comércio de Móveis Guimarães Ltda" << 25 << "COMERCIO DE MOVEIS GUIMAR" << true;
    // Folded to "SAO JOSE DOS CAMPOS" and cut at 15: 4 + 5 + 4 + 2 gives "SAO JOSE DOS CA".
    QTest::newRow("city cut at 15") << "São José dos Campos" << 15 << "SAO JOSE DOS CA" << true;
    // "FLORIANOPOLIS" has 13 characters, within 15, so nothing is cut.
    QTest::newRow("city of 15") << "Florianópolis" << 15 << "FLORIANOPOLIS" << false;
    // Leading, trailing and repeated spaces collapse, leaving "RIO VERDE".
    QTest::newRow("spaces collapsed") << "  Rio   Verde " << 15 << "RIO VERDE" << false;
}

void TestPix::merchantTexts() {
    QFETCH(QString, text);
    QFETCH(int, maxLen);
    QFETCH(QString, expected);
    QFETCH(bool, cut);
    // wasCut starts as the opposite of the expected flag, so the check passes only if merchantText
    // writes the flag itself.
    bool wasCut = !cut;
    QCOMPARE(pix::merchantText(text, maxLen, &wasCut), expected);
    QCOMPARE(wasCut, cut);
}

void TestPix::amounts_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("expected");  // empty: no field 54
    // An amount is written in reais with two decimals and a dot, and without thousands separators.
    QTest::newRow("one cent") << qint64(1) << "0.01";
    QTest::newRow("ten reais") << qint64(1000) << "10.00";
    QTest::newRow("one million") << qint64(100000000) << "1000000.00";
    // 999999999999 cents is the largest amount accepted. One cent more, or a negative amount,
    // gives no text.
    QTest::newRow("largest") << qint64(999999999999) << "9999999999.99";
    QTest::newRow("above largest") << qint64(1000000000000) << "";
    QTest::newRow("negative") << qint64(-1) << "";
}

void TestPix::amounts() {
    QFETCH(qint64, cents);
    QFETCH(QString, expected);
    const auto a = pix::amountText(cents);
    QCOMPARE(a.value_or(QString()), expected);
    const pix::Merchant m{QStringLiteral("+5511987654321"), QStringLiteral("LOJA"),
                          QStringLiteral("CIDADE")};
    // The payload follows amountText: whenever the amount is refused, no payload is built either.
    QCOMPARE(pix::payload(m, cents, QStringLiteral("CR1")).has_value(), !expected.isEmpty());
}

// txId keeps letters and digits, cuts the result to 25 characters and falls back to "***" when
// nothing is left.
void TestPix::txIds_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slip") << "CR123456"
                          << "CR123456";
    QTest::newRow("punctuation dropped") << "CL-6048/2026"
                                         << "CL60482026";
    // Of the 28 characters typed, only the first 25 are kept.
    QTest::newRow("cut at 25") << "CL12345678901234567890123456"
                               << "CL12345678901234567890123";
    // "--" loses both dashes, and the empty result becomes "***".
    QTest::newRow("nothing left") << "--"
                                  << "***";
}

void TestPix::txIds() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(pix::txId(raw), expected);
}

// merchantFromSettings reads the shared cr::settings().pix. Notices go through a replaceable
// handler, and resetNotices makes a notice that was already given be given again.
void TestPix::settingsNotices() {
    QStringList said;
    // The handler captures said by reference, so it is removed at the end, before said goes out of
    // scope.
    pix::setNoticeHandler([&](const QString &t) { said << t; });
    pix::resetNotices();
    cr::Settings::Pix &s = cr::settings().pix;

    // Without a key there is no merchant, and no notice is given either.
    s = {};
    QVERIFY(!pix::merchantFromSettings(QStringLiteral("Loja"), QStringLiteral("Natal")));
    QVERIFY(said.isEmpty());

    // An invalid CPF as key: two calls fail, but the notice is given only once.
    s.chave = QStringLiteral("123.456.789-00");
    QVERIFY(!pix::merchantFromSettings(QStringLiteral("Loja"), QStringLiteral("Natal")));
    QVERIFY(!pix::merchantFromSettings(QStringLiteral("Loja"), QStringLiteral("Natal")));
    QCOMPARE(said, QStringList{pix::invalidKeyMessage()});  // once per run

    said.clear();
    // The city comes from the settings, "Natal", not from the "Mossoró" passed in. The name passed
    // in is folded and cut to 25.
    s.chave = QStringLiteral("11.222.333/0001-81");
    s.cidade = QStringLiteral("Natal");
    const auto m = pix::merchantFromSettings(QStringLiteral("Comércio de Móveis Guimarães Ltda"),
                                             QStringLiteral("Mossoró"));
    QVERIFY(m);
    QCOMPARE(m->key, QStringLiteral("11222333000181"));
    QCOMPARE(m->name, QStringLiteral("COMERCIO DE MOVEIS GUIMAR"));
    QCOMPARE(m->city, QStringLiteral("NATAL"));
    // Exactly one notice is given for this call, and its text quotes the name as it was cut.
    QCOMPARE(said.size(), 1);
    QVERIFY(said.front().contains(QStringLiteral("COMERCIO DE MOVEIS GUIMAR")));
    // The settings and the handler are reset so later tests start from empty values.
    s = {};
    pix::setNoticeHandler({});
}

QTEST_GUILESS_MAIN(TestPix)
#include "tst_pix.moc"
