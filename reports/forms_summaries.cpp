// The computing reports' forms.
#include "reports/computations.h"
#include "reports/forms.h"

namespace reports {

void addSummaries(std::vector<ReportDef> &defs) { (void)defs; }

}  // namespace reports
