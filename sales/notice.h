#pragma once

// The e-mail notice of a cancelled sale: its two parts (HTML and plain
// text) and the header texts, UTF-8 throughout.

#include <QByteArray>
#include <QDate>
#include <QString>

#include "sales/cancellation.h"

namespace sales {

struct Notice {
    SaleFacts sale;
    bool deletion = false;  // the sale row was deleted, not marked
    QString recipientName;  // G: the recipient's display name
    QString timeText;       // H: CurrentTimeText() at the cancellation
    QDate today;            // D
};

QString noticeSubject();  // "Cancelamento de Notas"

// The two parts, each line followed by CR LF.
QString noticeHtml(const Notice &n);
QString noticeText(const Notice &n);

// Text as it may stand in a mail header: unchanged when it is printable
// ASCII, else RFC 2047 encoded words (UTF-8, base64) of at most 75
// characters each. Line breaks never reach the header.
QByteArray encodeHeaderText(const QString &text);
// "Name" <address> for From and To; the bare address when there is no name.
QByteArray mailbox(const QString &name, const QString &address);

}  // namespace sales
