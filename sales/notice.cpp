/*
 * Builds the two bodies of a cancellation notice and the pieces of its mail headers. noticeHtml
 * and noticeText gather lines in a QStringList, and joinLines ends every entry with CR LF.
 * encodeHeaderText and mailbox first flatten a header value to one line, then keep printable ASCII
 * as it is or turn it into UTF-8 base64 encoded words. The Notice's deletion flag changes the
 * heading and drops the installment row in both bodies. Money is formatted with one pattern and
 * dates with br::formatDate.
 */
#include "sales/notice.h"

#include <QStringList>

#include "core/brformat.h"

namespace sales {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kMoney = QStringLiteral("#,##0.00");

// Each entry gains one CR LF. An entry that already ends in kCrLf therefore comes out followed by
// a blank line, and an empty entry becomes a blank line of its own.
QString joinLines(const QStringList &lines) {
    QString out;
    for (const QString &l : lines) out += l + kCrLf;
    return out;
}

// Used only for the recipient name and the table values of the HTML part; noticeText puts the same
// values in raw.
QString esc(const QString &s) { return s.toHtmlEscaped(); }

// Header values come from Admin.ini and the database: no line break may
// start a header of its own.
QString oneLine(const QString &s) {
    // Each CR and each LF becomes one space before trimming, so "A\r\nB" turns into "A  B" with
    // two spaces, and a value made only of line breaks comes out empty.
    QString t = s;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.trimmed();
}

// Printable means 0x20 to 0x7e inclusive, so a tab, any control character or any accented letter
// makes the text go out as encoded words.
bool isPlainAscii(const QString &s) {
    for (const QChar ch : s)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

QString noticeSubject() { return QStringLiteral("Cancelamento de Notas"); }

// The head block is a single entry that carries its own CR LFs, so joinLines adds just one more
// after "<body ...>".
QString noticeHtml(const Notice &n) {
    const QString h = n.timeText, d = br::formatDate(n.today);
    QStringList l;
    l << QStringLiteral("<html>") + kCrLf + QStringLiteral("<head>") + kCrLf + kCrLf +
             QStringLiteral(
                 "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">") +
             kCrLf + QStringLiteral("</head>") + kCrLf +
             QStringLiteral("<body text=\"#000000\" bgcolor=\"#FFFFFF\">") + kCrLf;
    l << QStringLiteral("<p><b>A/C.: ") + esc(n.recipientName) + QStringLiteral("</b></p>");
    // A deletion gets a plain bold heading, while a marked cancellation gets the
    // yellow-highlighted one; both show the time text and today's date.
    if (n.deletion)
        l << QStringLiteral("<p><b>Informações da Cancelamento de Venda : ") + h +
                 QStringLiteral(" - ") + d + QStringLiteral("</b></p>");
    else
        l << QStringLiteral(
                 "<p style=\"color:#000000; background-color:#e2fd03;\"><b>Informações "
                 "de Cancelamento da Venda : ") +
                 h + QStringLiteral(" - ") + d + QStringLiteral("</b></p>");
    l << QStringLiteral("<table>");
    // Each call appends seven entries, so every tag and the value each stand on their own CR LF
    // line. Only the value is escaped; the label and the opening cell tag go in as written.
    auto row = [&](const QString &label, const QString &opening, const QString &value) {
        l << QStringLiteral("<tr>") << QStringLiteral("<th align='left'>") << label
          << QStringLiteral("</th>") << opening << esc(value) << QStringLiteral("</td>")
          << QStringLiteral("</tr>");
    };
    const QString td = QStringLiteral("<td>");
    // "rigth" as the shop's mail readers have always received it.
    const QString tdRight = QStringLiteral("<td align='rigth'>");
    row(QStringLiteral("Nº Documento"), td, QString::number(n.sale.nota));
    row(QStringLiteral("Nome Cliente :"), tdRight, n.sale.cliente);
    row(QStringLiteral("Desc.Parcelas : "), td, n.sale.descParcela);
    row(QStringLiteral("Data de Emissão : "), td, br::formatDate(n.sale.data));
    row(QStringLiteral("Valor Total Nota R$ :"), tdRight, br::formatFloat(kMoney, n.sale.total));
    // Left out for deletions, so a deleted sale's table has five rows and a marked one has six.
    if (!n.deletion)
        row(QStringLiteral("Valor da Parcela R$ :"), tdRight,
            br::formatFloat(kMoney, n.sale.parcela));
    l << QStringLiteral("</table>") << QStringLiteral("<br />");
    l << QStringLiteral("</body>") + kCrLf + QStringLiteral("</html>") + kCrLf;
    return joinLines(l);
}

// Most entries already end in kCrLf, so joinLines leaves a blank line after each of them. The
// empty entry adds one line break and each lone kCrLf entry adds two.
QString noticeText(const Notice &n) {
    const QString h = n.timeText, d = br::formatDate(n.today);
    QStringList l;
    l << QStringLiteral("A/C.: ") + n.recipientName + kCrLf;
    l << QString();
    l << (n.deletion ? QStringLiteral("Informações a Deleção ")
                     : QStringLiteral("Informações Cancelamento de Venda ")) +
             h + QStringLiteral(" - ") + d + kCrLf;
    // The rule of 66 hyphens is the only text entry without its own kCrLf, so no blank line
    // follows it.
    l << QString(66, QLatin1Char('-'));
    l << QStringLiteral("Nome do Cliente .......................: ") + n.sale.cliente + kCrLf;
    l << QStringLiteral("NºDocumento ...........................: ") +
             QString::number(n.sale.nota) + kCrLf;
    l << QStringLiteral("Parcelas ..............................: ") + n.sale.descParcela + kCrLf;
    l << kCrLf;
    l << QStringLiteral("Data de Emissão .......................: ") + br::formatDate(n.sale.data) +
             kCrLf;
    l << QStringLiteral("Valor Total Nota R$ .............,.....: ") +
             br::formatFloat(kMoney, n.sale.total) + kCrLf;
    // Deletions omit the installment value here too, matching the HTML part.
    if (!n.deletion)
        l << QStringLiteral("Valor Parcela Nota R$ .............,.....: ") +
                 br::formatFloat(kMoney, n.sale.parcela) + kCrLf;
    l << kCrLf << kCrLf;
    return joinLines(l);
}

QByteArray encodeHeaderText(const QString &text) {
    const QString t = oneLine(text);
    if (isPlainAscii(t)) return t.toLatin1();
    // Each encoded word carries whole characters and stays within 75
    // characters: 12 of "=?UTF-8?B?" and "?=", 63 of base64, so at most 45
    // bytes of UTF-8 each.
    QList<QByteArray> words;
    QByteArray chunk;
    // A high surrogate is taken together with the following code unit, so a 4-byte character never
    // splits across words. A word is closed before bytes that would pass 45: with 22 two-byte
    // letters (44 bytes) in the chunk, the 23rd would make 46, so it starts a new word.
    for (qsizetype i = 0; i < t.size(); ++i) {
        QString ch(t[i]);
        if (t[i].isHighSurrogate() && i + 1 < t.size()) ch += t[++i];
        const QByteArray bytes = ch.toUtf8();
        if (chunk.size() + bytes.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty()) words.append(chunk);
    QByteArray out;
    // Adjacent encoded words are separated by a single space, which decoders drop between encoded
    // words, so the text reads back without gaps.
    for (const QByteArray &w : words) {
        if (!out.isEmpty()) out += ' ';
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray mailbox(const QString &name, const QString &address) {
    // The address is flattened and put between angle brackets whatever it holds; only the name
    // decides the rest of the format.
    const QByteArray addr = '<' + oneLine(address).toUtf8() + '>';
    const QString n = oneLine(name);
    if (n.isEmpty()) return addr;
    if (isPlainAscii(n)) {
        QString quoted = n;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        return '"' + quoted.toLatin1() + "\" " + addr;
    }
    return encodeHeaderText(n) + ' ' + addr;
}

}  // namespace sales
