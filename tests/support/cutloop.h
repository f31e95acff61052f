#pragma once

#include <QtTest>
#include <functional>

#include "data/connectionfactory.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

namespace crtest {

// Runs `action` once with the link cut at each statement it sends, before
// and after the server got it; `prepare` sets the rows up before every run
// and `check` asserts they came out whole, exactly once. Call it directly
// from a test function and return when QTest::currentTestFailed().
inline void cutAtEveryStatement(const TestDb &db, const std::function<void()> &prepare,
                                const std::function<void(cr::Connection &)> &action,
                                const std::function<void(const QString &)> &check,
                                int minStatements = 5) {
    TcpProxy proxy(db.port());
    cr::ConnectionOptions o = db.options(db.name());
    o.port = proxy.port();
    prepare();
    auto probe = cr::makeConnection(o, QStringLiteral("probe"));
    probe->open();
    proxy.cutAtStatement(1000, false);  // counts what one run sends
    action(*probe);
    const int statements = proxy.statementsSeen();
    QVERIFY(statements >= minStatements);
    probe.reset();
    for (int n = 1; n <= statements; ++n)
        for (const bool deliver : {false, true}) {
            prepare();
            cr::ConnectionLostCount() = 0;
            auto c = cr::makeConnection(o, QStringLiteral("cut"));
            c->onConnectionLost = cr::connectionLostPolicy;
            c->open();
            proxy.cutAtStatement(n, deliver);
            const QString what =
                QStringLiteral("statement %1 %2").arg(n).arg(deliver ? "delivered" : "lost");
            try {
                action(*c);
            } catch (const std::exception &e) {
                QFAIL(qPrintable(what + ": " + QString::fromUtf8(e.what())));
            }
            QVERIFY2(proxy.hasCut(), qPrintable(what));
            QVERIFY2(cr::ConnectionLostCount() == 1, qPrintable(what));
            check(what);
            if (QTest::currentTestFailed()) return;
        }
}

}  // namespace crtest
