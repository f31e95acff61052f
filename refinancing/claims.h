#pragma once

// Marks of the refinancing window. A mark is a claim written to the row
// (`TotalPg` = `Valor`, `valorcomjuros` 0, `Pago` "F", `NomeComputador`),
// taken only on a row still open and held by nobody, and given back
// (the row as it was) unless the refinancing is confirmed. A claim that was
// never confirmed is `Pago` "F" without `reffinan`.

#include <QList>
#include <QString>
#include <QVariant>

#include "data/connection.h"

namespace refinancing {

// One row this workstation holds, with what it held before the claim.
struct Claim {
    qint64 controle = 0;
    QString codigoNota;
    QVariant codigoCliente;
    double valor = 0;
    QVariant pago, nomeComputador, reffinan, datareffinan, valorcomjuros;
};

struct ClaimResult {
    QList<Claim> claimed;
    QList<qint64> heldElsewhere;  // marked by another workstation or a batch
    QList<qint64> notOpen;        // settled, refinanced, cancelled or gone
};

// "Parcela em uso em outra estação."
QString heldElsewhereMessage();

// SQL condition of a row that is still the unconfirmed claim of the
// workstation named by the parameter :computer.
QString heldByCondition();

// Claims the rows that are still open and unclaimed, all in one unit of
// work; the others are reported and left untouched.
ClaimResult claim(cr::Connection &c, const QList<qint64> &controles, const QString &computer);

// Gives back the claims that are still this workstation's unconfirmed
// claims, each row as it was before; rows confirmed, settled by hand or
// marked elsewhere meanwhile are never touched. Returns those given back.
QList<qint64> giveBack(cr::Connection &c, const QList<Claim> &claims, const QString &computer);

// Of these rows, those that are still this workstation's unconfirmed claims.
QList<qint64> stillHeld(cr::Connection &c, const QList<qint64> &controles, const QString &computer);

// Gives back every unconfirmed claim of this workstation left behind by a
// window that never closed (a crash, a power cut): `Pago` goes back to
// empty. Returns how many rows.
int giveBackLeftovers(cr::Connection &c, const QString &computer);

// The window's marks in the order they were made: what the count, the
// total, the banner and the confirmation show and use.
class Marks {
public:
    void add(const Claim &c);
    bool remove(qint64 controle);
    bool contains(qint64 controle) const { return indexOf(controle) >= 0; }
    void keepOnly(const QList<qint64> &controles);
    void clear() { m_claims.clear(); }

    const QList<Claim> &claims() const { return m_claims; }
    QList<qint64> controles() const;
    int count() const { return int(m_claims.size()); }
    double total() const;  // sum of `Valor`
    // The note of the first mark still standing: the new plan's note.
    QString firstNote() const;
    bool singleClient() const;

private:
    int indexOf(qint64 controle) const;
    QList<Claim> m_claims;
};

}  // namespace refinancing
