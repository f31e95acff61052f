/*
 * Sizes line edits so their longest expected text shows whole. lineEditWidthFor measures text in
 * the edit's own font and margins, then asks the style to add the frame. fitLineEdit raises the
 * edit's minimum width to that figure, using the sample texts this file provides for money and
 * dates.
 */
#include "widgets/fittext.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "core/brformat.h"

namespace cr {

// With the Brazilian pattern this renders as 1.234.567,89, the widest money value expected.
QString longestMoneyText() { return br::formatFloat(QStringLiteral("#,##0.00"), 1234567.89); }

QString longestDateText() { return br::formatDate(QDate(2026, 12, 28)); }

int lineEditWidthFor(const QLineEdit *e, const QString &text) {
    // As QLineEdit sizes itself, with the text in place of its 17 x's; one
    // more pixel for the cursor.
    const QFontMetrics fm(e->font());
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    // For example, a text 80 px wide with zero margins gives 80 + 5 = 85 before the style adds its
    // frame.
    const int w =
        fm.horizontalAdvance(text) + 2 * 2 + 1 + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    // Frame width counts only when the edit draws a frame.
    opt.lineWidth =
        e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    // The style grows the content size by its own frame and padding, as it does for a line edit's
    // size hint.
    const QSize s =
        e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, fm.height()), e);
    return s.width();
}

void fitLineEdit(QLineEdit *e, const QString &longest) {
    // The minimum only ever grows, so an earlier, larger minimum is kept.
    e->setMinimumWidth(std::max(e->minimumWidth(), lineEditWidthFor(e, longest)));
}

}  // namespace cr
