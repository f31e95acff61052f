/*
 * Builds the text of a static PIX BR Code and checks what goes into it. checkKey sorts a typed key
 * into e-mail, phone, random key, CPF or CNPJ, the last two through their modulo-11 check digits.
 * merchantText reduces name and city to upper-case ASCII of a fixed length. payload joins key,
 * name, city, amount text and the cleaned transaction id into nested ID-length-value fields and
 * appends a CRC16 of everything before it. merchantFromSettings builds a Merchant from the [PIX]
 * settings, and problems reach the operator through notice(), which keeps a mutex-guarded set of
 * texts already said and the installed handler.
 */
#include "core/pix.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/routines.h"
#include "core/settings.h"

namespace pix {

namespace {

// True for a non-empty string of one repeated character, such as eleven zeros, which would pass
// the check-digit arithmetic and so must be refused separately.
bool allSame(const QString &s) { return !s.isEmpty() && s.count(s.front()) == s.size(); }

// Check digit of the Receita's modulo-11 rule: values are the character's
// ASCII code minus 48 (digits 0-9, letters A=17 ... Z=42).
int mod11Digit(const QString &chars, const std::initializer_list<int> &weights) {
    int sum = 0;
    int i = 0;
    for (int w : weights) sum += (chars[i++].unicode() - 48) * w;
    // A remainder of 0 or 1 gives digit 0, otherwise 11 minus it: a weighted sum of 95 leaves 7
    // and gives 4.
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// One field: two-character ID, value length in UTF-16 units padded to two digits, then the value;
// tlv("53", "986") gives "5303986".
QString tlv(const char *id, const QString &value) {
    return QString::fromLatin1(id) +
           QStringLiteral("%1").arg(value.size(), 2, 10, QLatin1Char('0')) + value;
}

}  // namespace

bool cpfValid(const QString &d) {
    static const QRegularExpression re(QStringLiteral("^\\d{11}$"));
    if (!re.match(d).hasMatch() || allSame(d)) return false;
    const int d1 = mod11Digit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2});
    const int d2 = mod11Digit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    return d[9].digitValue() == d1 && d[10].digitValue() == d2;
}

bool cnpjValid(const QString &c) {
    // The first twelve positions may be upper-case letters, which mod11Digit values as their code
    // minus 48 (A is 17); the two check positions are digits only.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{12}\\d{2}$"));
    if (!re.match(c).hasMatch() || allSame(c)) return false;
    const int d1 = mod11Digit(c, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    const int d2 = mod11Digit(c, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    return c[12].digitValue() == d1 && c[13].digitValue() == d2;
}

Key checkKey(const QString &typed) {
    const QString t = typed.trimmed();
    static const QRegularExpression email(
        QStringLiteral("^[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"
                       "(?:\\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)+$"));
    static const QRegularExpression phone(QStringLiteral("^\\+55\\d{10,11}$"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // The tests run in this order, so any text with '@' is judged only as an e-mail and any
    // starting with '+' only as a phone; an address over 77 characters is Invalid even when the
    // pattern matches.
    if (t.contains(u'@'))
        return t.size() <= 77 && email.match(t).hasMatch() ? Key{KeyKind::Email, t} : Key{};
    if (t.startsWith(u'+')) return phone.match(t).hasMatch() ? Key{KeyKind::Phone, t} : Key{};
    if (uuid.match(t).hasMatch()) return {KeyKind::Random, t};
    QString doc = t;
    // Punctuation goes before the length test, so "123.456.789-09" is checked as "12345678909" and
    // the key keeps that form.
    doc.remove(u'.').remove(u'-').remove(u'/');
    if (doc.size() == 11 && cpfValid(doc)) return {KeyKind::Cpf, doc};
    if (doc.size() == 14 && cnpjValid(doc)) return {KeyKind::Cnpj, doc};
    return {};
}

QString merchantText(const QString &text, int maxLen, bool *cut) {
    // Compatibility decomposition splits an accented letter into its base and a combining mark,
    // which the loop drops: "São" becomes "SAO".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        const char16_t u = c.unicode();
        if (c.isSpace())
            out += u' ';
        else if (u >= 0x20 && u < 0x7F)
            out += c.toUpper();
    }
    out = out.simplified();
    const bool longer = out.size() > maxLen;
    // The flag records the length before cutting; trimming afterwards can leave fewer than maxLen
    // characters when the cut ends on a space.
    if (longer) out = out.left(maxLen).trimmed();
    if (cut) *cut = longer;
    return out;
}

std::optional<QString> amountText(qint64 cents) {
    if (cents < 0 || cents > kMaxCents) return std::nullopt;
    // Whole units, then the remainder padded to two digits: 12345 gives "123.45", 5 gives "0.05".
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 toCents(double value) {
    const double c = RoundDecimals(2, value) * 100;
    // Non-finite or huge values become one past the limit on their side, a count amountText
    // refuses; NaN goes to the positive side.
    if (!std::isfinite(c) || std::fabs(c) > 9e15) return value < 0 ? -kMaxCents - 1 : kMaxCents + 1;
    return std::llround(c);
}

QString txId(const QString &raw) {
    QString out;
    for (QChar c : raw)
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            out += c;
    out.truncate(25);
    return out.isEmpty() ? QStringLiteral("***") : out;
}

QString crc16(const QByteArray &data) {
    quint16 crc = 0xFFFF;
    for (char ch : data) {
        crc ^= quint16(quint8(ch)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> payload(const Merchant &m, qint64 cents, const QString &txid) {
    QString amount;
    // Zero cents leaves field 54 out; any other amount must pass amountText or the whole payload
    // is refused.
    if (cents != 0) {
        const auto a = amountText(cents);
        if (!a) return std::nullopt;
        amount = tlv("54", *a);
    }
    const QString account = tlv("00", QStringLiteral("br.gov.bcb.pix")) + tlv("01", m.key);
    QString p = tlv("00", QStringLiteral("01")) + tlv("26", account) +
                tlv("52", QStringLiteral("0000")) + tlv("53", QStringLiteral("986")) + amount +
                tlv("58", QStringLiteral("BR")) + tlv("59", m.name) + tlv("60", m.city) +
                tlv("62", tlv("05", txId(txid))) + QStringLiteral("6304");
    // The CRC field's ID and length "6304" are already in p, so the checksum covers them and its
    // four hex digits complete the field.
    return p + crc16(p.toUtf8());
}

namespace {
std::mutex g_noticeMutex;
QSet<QString> g_said;
NoticeHandler g_handler;
}  // namespace

void setNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(g_noticeMutex);
    g_handler = std::move(handler);
}

void notice(const QString &text) {
    NoticeHandler h;
    {
        std::lock_guard lock(g_noticeMutex);
        if (g_said.contains(text)) return;
        g_said.insert(text);
        h = g_handler;
    }
    // The handler runs on a copy outside the lock, so it may call notice() or setNoticeHandler()
    // itself without deadlock.
    if (h) {
        h(text);
        return;
    }
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void resetNotices() {
    std::lock_guard lock(g_noticeMutex);
    // Only the remembered texts are forgotten; the installed handler stays.
    g_said.clear();
}

QString invalidKeyMessage() {
    return QStringLiteral(
        "Chave PIX inválida em Admin.ini ([PIX] CHAVE): os QR Codes não serão impressos.");
}

std::optional<Merchant> merchantFromSettings(const QString &companyName,
                                             const QString &companyCity) {
    const cr::Settings::Pix &s = cr::settings().pix;
    // An empty key just means no QR codes and raises no notice; a non-empty invalid one is
    // reported once.
    if (s.chave.trimmed().isEmpty()) return std::nullopt;
    const Key key = checkKey(s.chave);
    if (key.kind == KeyKind::Invalid) {
        notice(invalidKeyMessage());
        return std::nullopt;
    }
    Merchant m;
    m.key = key.value;
    bool cut = false;
    // The settings' name wins; the company's is used only when it is empty.
    m.name =
        merchantText(s.nomeBeneficiario.isEmpty() ? companyName : s.nomeBeneficiario, 25, &cut);
    if (cut)
        notice(QStringLiteral("O nome do beneficiário PIX passa de 25 caracteres: os QR Codes "
                              "levam \"%1\".")
                   .arg(m.name));
    m.city = merchantText(s.cidade.isEmpty() ? companyCity : s.cidade, 15, &cut);
    if (cut)
        notice(QStringLiteral("A cidade do PIX passa de 15 caracteres: os QR Codes levam \"%1\".")
                   .arg(m.city));
    // Cleaning can empty a text made only of non-ASCII characters, so emptiness is tested after
    // merchantText.
    if (m.name.isEmpty() || m.city.isEmpty()) {
        notice(
            QStringLiteral("Nome do beneficiário ou cidade do PIX em branco (Admin.ini [PIX] "
                           "ou configuração da loja): os QR Codes não serão impressos."));
        return std::nullopt;
    }
    return m;
}

}  // namespace pix
