/*
 * Gathers what postings write beside their figures: operator, host name, daily interest rate,
 * branch, shift and the current time text. Branch and shift stay at their defaults when DM()
 * returns null.
 */
#include <QSysInfo>

#include "core/routines.h"
#include "core/settings.h"
#include "data/tdm.h"
#include "settlement/posting.h"

namespace settlement {

Context currentContext() {
    Context ctx;
    ctx.user = cr::currentUserName();
    ctx.computer = QSysInfo::machineHostName();
    ctx.jurosDia = cr::settings().jurosDia;
    if (cr::TDM *dm = cr::DM()) {
        ctx.branchCode = dm->currentBranchCode();
        ctx.branchName = dm->currentBranchName();
        ctx.shift = dm->currentShift();
    }
    ctx.timeText = CurrentTimeText();
    return ctx;
}

}  // namespace settlement
