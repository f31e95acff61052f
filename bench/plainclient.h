#pragma once

// The plain MariaDB client library, as a program without our layers would
// fetch a result: the yardstick of the benches.
#include <mysql.h>

#include "data/connectionfactory.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

// Walks every row of a result and its lengths, as a program would read it.
inline void walkRows(MYSQL_RES *res) {
    const unsigned nf = mysql_num_fields(res);
    volatile qint64 bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *len = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < nf; ++i)
            if (row[i]) bytes = bytes + qint64(len[i]);
    }
}

// Stores and walks every result the last statement gave.
inline void drainResults(MYSQL *h) {
    do {
        if (MYSQL_RES *res = mysql_store_result(h)) {
            walkRows(res);
            mysql_free_result(res);
        }
    } while (mysql_next_result(h) == 0);
}

// Sends one statement; an error ends the bench.
inline void sendOrExit(MYSQL *h, const QByteArray &sql) {
    if (mysql_real_query(h, sql.constData(), sql.size()) != 0) {
        std::fprintf(stderr, "plain: %s\n  in %.200s\n", mysql_error(h), sql.constData());
        std::exit(2);
    }
}

// A statement as the plain client runs it: sent, every result walked.
inline void runPlain(MYSQL *h, const QByteArray &sql) {
    sendOrExit(h, sql);
    drainResults(h);
}

struct PlainClient {
    MYSQL *h = mysql_init(nullptr);
    PlainClient(int port, const char *db) {
        const QByteArray user = cr::databaseUser().toUtf8(), pass = cr::databasePassword().toUtf8();
        if (!mysql_real_connect(h, "127.0.0.1", user.constData(), pass.constData(), db, port,
                                nullptr, 0)) {
            std::fprintf(stderr, "plain connect: %s\n", mysql_error(h));
            std::exit(2);
        }
        mysql_set_character_set(h, "utf8mb4");
    }
    ~PlainClient() { mysql_close(h); }
    // Store the result, walk every row and its lengths; milliseconds.
    double fetchMs(const QByteArray &sql) { return walkMs(sql, false); }
    // Stream the rows without storing them (mysql_use_result): the floor
    // of any re-read of the same rows.
    double streamMs(const QByteArray &sql) { return walkMs(sql, true); }

    double walkMs(const QByteArray &sql, bool stream) {
        QElapsedTimer t;
        t.start();
        mysql_real_query(h, sql.constData(), sql.size());
        MYSQL_RES *res = stream ? mysql_use_result(h) : mysql_store_result(h);
        walkRows(res);
        mysql_free_result(res);
        return t.nsecsElapsed() / 1e6;
    }
};

inline double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
