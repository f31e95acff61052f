#pragma once

#include <QString>
#include <functional>
#include <optional>

// PIX static BR Code: key checks, the beneficiary's name and city as the
// code takes them, and the payload text. Plain values in and out.
namespace pix {

enum class KeyKind { Invalid, Cpf, Cnpj, Email, Phone, Random };

struct Key {
    KeyKind kind = KeyKind::Invalid;
    QString value;  // as the payload carries it (CPF/CNPJ without punctuation)
};

// Classifies and normalises a key: CPF (11 digits) or CNPJ (14 characters,
// alphanumeric included) with valid check digits, dots, dashes and slash
// removed; e-mail in lower case, at most 77 characters; "+55" and 10 or 11
// digits; a random key (UUID in lower case). Anything else is Invalid.
Key checkKey(const QString &typed);
bool cpfValid(const QString &digits);  // 11 digits
bool cnpjValid(const QString &chars);  // 14 characters: 12 [0-9A-Z], 2 digits

// Upper case, accents removed, only printable ASCII kept, spaces collapsed;
// cut to `maxLen`. `cut` says whether something was cut.
QString merchantText(const QString &text, int maxLen, bool *cut = nullptr);

// The largest amount field 54 holds: 9.999.999.999,99.
inline constexpr qint64 kMaxCents = 999999999999LL;
// "123.45" for 12345 cents; nothing when negative or above kMaxCents.
std::optional<QString> amountText(qint64 cents);
// Cents of a money value rounded to two decimals (RoundDecimals).
qint64 toCents(double value);

// Letters and digits only, at most 25; "***" when nothing is left.
QString txId(const QString &raw);

// CRC16-CCITT (polynomial 0x1021, initial value 0xFFFF), four upper-case
// hex digits.
QString crc16(const QByteArray &data);

struct Merchant {
    QString key;   // normalised
    QString name;  // at most 25
    QString city;  // at most 15
};

// The static BR Code for `cents` (0: no amount field) and transaction id.
// Nothing when the amount does not fit field 54.
std::optional<QString> payload(const Merchant &m, qint64 cents, const QString &txid);

// What a run prints with: from [PIX] of the settings, the name and city
// falling back to the company's. Nothing when CHAVE is empty, or when the
// key is invalid (said once per run through notice()).
std::optional<Merchant> merchantFromSettings(const QString &companyName,
                                             const QString &companyCity);

// Notices to the operator ("Chave PIX inválida ..."), each said once per
// run. The default handler writes one line on standard error; the windows
// put a message box in its place.
using NoticeHandler = std::function<void(const QString &)>;
void setNoticeHandler(NoticeHandler handler);
void notice(const QString &text);
void resetNotices();  // forget what was said (tests)

QString invalidKeyMessage();

}  // namespace pix
