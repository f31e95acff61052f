#pragma once

// The placeholders of an IN list, each key a named parameter.

#include <QHash>
#include <QList>
#include <QStringList>

#include "data/connection.h"

namespace refinancing {

// ":k0, :k1, ..." with the values appended to `p`. Set the statement's
// other parameters first: a name set after a long list is looked for
// through all of it.
inline QString inList(const QList<qint64> &keys, cr::Params &p) {
    // The same few list lengths come back on every mark and confirmation.
    thread_local QStringList names;
    thread_local QHash<int, QString> holders;
    while (names.size() < keys.size()) names.append(QStringLiteral("k%1").arg(names.size()));
    for (int i = 0; i < keys.size(); ++i) p.append(names[i], keys[i]);
    auto it = holders.constFind(int(keys.size()));
    if (it == holders.constEnd()) {
        QStringList h;
        for (int i = 0; i < keys.size(); ++i) h.append(QLatin1Char(':') + names[i]);
        if (holders.size() > 64) holders.clear();
        it = holders.insert(int(keys.size()), h.join(QStringLiteral(", ")));
    }
    return *it;
}

}  // namespace refinancing
