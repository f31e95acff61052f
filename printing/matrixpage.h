#pragma once

// A character-mode page for matrix printers: N columns by L lines, text
// placed at a line and column in one of two sizes, printed with ESC/P
// control codes. Columns count at the page's default size; a character at
// the other size takes the width it prints with.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace matrix {

enum class Pitch { Cpi10, Cpi20 };
enum class Align { Left, Center, Right };

class Page {
public:
    Page(int columns, int lines, Pitch defaultPitch = Pitch::Cpi20);

    int columns() const { return m_columns; }
    int lines() const { return m_lines.size(); }
    // The form length; text already placed stays.
    void setLines(int lines);
    Pitch defaultPitch() const { return m_default; }

    // Places `text` on `line` (1-based). Left: starts at `column`. Center:
    // its middle falls on `column` (a half column rounds left), never left
    // of column 1. Right: right-aligned in a field of `width` characters
    // starting at `column`. What passes the right edge is cut.
    void place(int line, int column, const QString &text, Align align = Align::Left,
               Pitch pitch = Pitch::Cpi20, int width = 0);
    void place(int line, int column, const QString &text, Align align, bool normalSize,
               int width = 0) {
        place(line, column, text, align, normalSize ? Pitch::Cpi10 : m_default, width);
    }

    // One cell of the grid: the character starting there and its size; a
    // wide character's second cell is a continuation.
    struct Cell {
        QChar ch = QLatin1Char(' ');
        Pitch pitch = Pitch::Cpi20;
        bool continuation = false;
    };
    const Cell &cell(int line, int column) const { return m_lines[line - 1][column - 1]; }
    // How many page columns a character of this size takes.
    int cellsPerChar(Pitch p) const;

    // The page as text, one string per line, each character once, trailing
    // blanks cut: what the operator reads.
    QStringList text() const;
    // The bytes for the printer: reset, form length, line by line with
    // absolute positions and the pitch of each run, form feed. Text in
    // CP850 (the printers' Portuguese code page).
    QByteArray escp() const;

private:
    int m_columns;
    Pitch m_default;
    QList<QList<Cell>> m_lines;
};

// CP850 bytes of a text; characters outside it become '?'.
QByteArray toCp850(const QString &text);

}  // namespace matrix
