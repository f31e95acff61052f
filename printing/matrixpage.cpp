/*
 * Keeps a grid of cells, one per column and line, that place() fills with characters at one of two
 * pitches. The grid is turned either into plain lines for the screen (text()) or into ESC/P bytes
 * for the printer (escp()), whose text passes through toCp850. A character at the non-default
 * pitch fills cpc cells: the first holds it and the rest are continuations, so both outputs emit
 * it once while columns stay counted at the default pitch. The grid grows downward when text is
 * placed past its last line.
 */
#include "printing/matrixpage.h"

#include <QHash>

namespace matrix {

namespace {
const char ESC = 0x1b;
}

Page::Page(int columns, int lines, Pitch defaultPitch)
    : m_columns(qMax(1, columns)), m_default(defaultPitch) {
    setLines(lines);
}

// Lines below 1 become 1. Added rows are blanks at the default pitch; shrinking drops the last
// rows together with whatever was placed on them.
void Page::setLines(int lines) {
    lines = qMax(1, lines);
    while (m_lines.size() < lines) {
        QList<Cell> row(m_columns);
        for (Cell &c : row) c.pitch = m_default;
        m_lines.append(row);
    }
    while (m_lines.size() > lines) m_lines.removeLast();
}

// Only 10 cpi on a 20 cpi page takes two cells; on a 10 cpi page a 20 cpi character still takes
// one whole column.
int Page::cellsPerChar(Pitch p) const {
    if (p == m_default) return 1;
    return p == Pitch::Cpi10 ? 2 : 1;  // 10 cpi on a 20 cpi grid prints twice as wide
}

void Page::place(int line, int column, const QString &text, Align align, Pitch pitch, int width) {
    if (line < 1) return;
    if (line > lines()) setLines(line);
    const int cpc = cellsPerChar(pitch);
    const int cells = int(text.size()) * cpc;
    int start = column;
    // Centre example: column 10 and "ABC" at the default pitch give cells 3 and start 10 - 1 = 9,
    // so the text fills 9 to 11. Right example: column 5, width 6 and "42" give start 5 + 4 = 9,
    // filling the field's last two columns. Width 0 makes Right behave as Left.
    if (align == Align::Center)
        start = column - cells / 2;
    else if (align == Align::Right && width > 0)
        start = column + qMax(0, width * cpc - cells);
    start = qMax(1, start);
    QList<Cell> &row = m_lines[line - 1];
    int col = start;
    for (const QChar ch : text) {
        // A wide character is written whole or not at all: with cpc 2 on 80 columns, one starting
        // at column 80 is cut.
        if (col + cpc - 1 > m_columns) break;
        row[col - 1] = Cell{ch, pitch, false};
        for (int k = 1; k < cpc; ++k) row[col - 1 + k] = Cell{QLatin1Char(' '), pitch, true};
        col += cpc;
    }
}

QStringList Page::text() const {
    QStringList out;
    for (const QList<Cell> &row : m_lines) {
        QString s;
        for (const Cell &c : row)
            if (!c.continuation) s += c.ch;
        while (s.endsWith(QLatin1Char(' '))) s.chop(1);
        out << s;
    }
    return out;
}

QByteArray Page::escp() const {
    QByteArray out;
    out += ESC;
    out += '@';  // reset
    out += ESC;
    out += 'C';
    out += char(lines());  // form length in lines
    auto pitchCode = [](Pitch p) {
        // 10 cpi: pica, condensed off; 20 cpi: elite condensed.
        return p == Pitch::Cpi10 ? QByteArray("\x1bP\x12") : QByteArray("\x1bM\x0f");
    };
    // ESC $ positions in sixtieths of an inch: a 20 cpi column is 60 / 20 = 3 units, a 10 cpi one
    // 6.
    const int unitsPerColumn = m_default == Pitch::Cpi20 ? 3 : 6;  // 1/60 inch
    for (const QList<Cell> &row : m_lines) {
        int last = m_columns;
        // last is the last cell that prints: trailing blanks are dropped, but a continuation keeps
        // its wide character.
        while (last > 0 && !row[last - 1].continuation && row[last - 1].ch == QLatin1Char(' '))
            --last;
        int col = 1;
        while (col <= last) {
            // Blank default-pitch cells between runs are skipped, not sent; the absolute position
            // of the next run covers the gap.
            if (!row[col - 1].continuation && row[col - 1].ch == QLatin1Char(' ') &&
                row[col - 1].pitch == m_default) {
                ++col;
                continue;
            }
            // A run of one size, placed at its absolute position.
            const Pitch p = row[col - 1].pitch;
            const int pos = (col - 1) * unitsPerColumn;
            out += ESC;
            out += '$';
            // Low byte, then high byte: column 101 at 20 cpi gives 300 units, sent as 44 and 1.
            out += char(pos & 0xff);
            out += char(pos >> 8);
            out += pitchCode(p);
            QString run;
            // The run takes every following cell of the same pitch, blanks included, and stops
            // where the pitch changes.
            while (col <= last && row[col - 1].pitch == p) {
                if (!row[col - 1].continuation) run += row[col - 1].ch;
                ++col;
            }
            out += toCp850(run);
        }
        out += "\r\n";
    }
    out += '\f';
    return out;
}

QByteArray toCp850(const QString &text) {
    static const QHash<QChar, char> table{
        {QChar(0xE1), char(0xA0)}, {QChar(0xE0), char(0x85)}, {QChar(0xE2), char(0x83)},
        {QChar(0xE3), char(0xC6)}, {QChar(0xE9), char(0x82)}, {QChar(0xEA), char(0x88)},
        {QChar(0xED), char(0xA1)}, {QChar(0xF3), char(0xA2)}, {QChar(0xF4), char(0x93)},
        {QChar(0xF5), char(0xE4)}, {QChar(0xFA), char(0xA3)}, {QChar(0xFC), char(0x81)},
        {QChar(0xE7), char(0x87)}, {QChar(0xC1), char(0xB5)}, {QChar(0xC0), char(0xB7)},
        {QChar(0xC2), char(0xB6)}, {QChar(0xC3), char(0xC7)}, {QChar(0xC9), char(0x90)},
        {QChar(0xCA), char(0xD2)}, {QChar(0xCD), char(0xD6)}, {QChar(0xD3), char(0xE0)},
        {QChar(0xD4), char(0xE2)}, {QChar(0xD5), char(0xE5)}, {QChar(0xDA), char(0xE9)},
        {QChar(0xDC), char(0x9A)}, {QChar(0xC7), char(0x80)}, {QChar(0xBA), char(0xA7)},
        {QChar(0xAA), char(0xA6)}};
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Printable ASCII maps to itself; anything else is looked up and becomes '?' when absent,
        // so each character yields exactly one byte, as the reserve assumes.
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            out += char(ch.unicode());
        else
            out += table.value(ch, '?');
    }
    return out;
}

}  // namespace matrix
