// The rows a report prints: the four callbacks of a data source (position, go to a position,
// go to the first row, move by n rows answering how many were moved). The work-area source is
// the printing library's one meeting with the tables; lists use report.h's SetArray.
#pragma once

#include <functional>

namespace velt {

struct ReportSource {
    std::function<long()> bRec;       // current position; 0 when there is no current row
    std::function<void(long)> bGoTo;  // go to a position bRec gave
    std::function<void()> bGoTop;     // go to the first row
    std::function<long(long)> bSkip;  // move by n; how far it moved, 0 at the end
};

// The current work area in its active order, range and view (taken now: selecting another work
// area later does not change it). With no table open it has no current row.
ReportSource workAreaReportSource();

// The current work area's row now (0 when none) and how to go back to it.
long currentWorkAreaRow();
std::function<void()> workAreaRowRestorer(long nRec);

}  // namespace velt
