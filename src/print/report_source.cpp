// Reports over a work area. Moving by n answers the difference of key positions in the active
// order, so a move that stops short at the last row reports the rows really moved; the key
// position is read only where the move starts and ends.
#include "print/report_source.h"

#include <cstdint>

#include "data/engine/work_areas.h"

namespace velt {

using engine::WorkArea;
using engine::WorkAreas;

ReportSource workAreaReportSource() {
    const int number = WorkAreas::currentNumber();
    auto area = [number]() -> WorkArea& { return WorkAreas::area(number); };
    ReportSource s;
    s.bRec = [area]() -> long {
        WorkArea& wa = area();
        return wa.isOpen() && !wa.eof() ? static_cast<long>(wa.recno()) : 0;
    };
    s.bGoTo = [area](long n) {
        WorkArea& wa = area();
        if (!wa.isOpen()) return;
        if (n > 0) {
            wa.goTo(static_cast<std::uint32_t>(n));
        } else {
            wa.goBottom();  // position 0: past the last row
            wa.skip(1);
        }
    };
    s.bGoTop = [area] {
        WorkArea& wa = area();
        if (wa.isOpen()) wa.goTop();
    };
    s.bSkip = [area](long n) -> long {
        WorkArea& wa = area();
        if (!wa.isOpen() || wa.eof()) return 0;
        // A move that meets neither end moved exactly n rows; key positions (which cost a
        // count) are read only when a backward move stops at the first row.
        if (n >= 0) {
            wa.skip(n);
            return wa.eof() ? 0 : n;
        }
        const auto from = static_cast<long>(wa.keyPosition());
        wa.skip(n);
        if (!wa.bof()) return n;
        wa.goTop();
        return static_cast<long>(wa.keyPosition()) - from;
    };
    return s;
}

long currentWorkAreaRow() {
    WorkArea& wa = WorkAreas::current();
    return wa.isOpen() && !wa.eof() ? static_cast<long>(wa.recno()) : 0;
}

std::function<void()> workAreaRowRestorer(long nRec) {
    const int number = WorkAreas::currentNumber();
    return [number, nRec] {
        WorkArea& wa = WorkAreas::area(number);
        if (wa.isOpen() && nRec > 0) wa.goTo(static_cast<std::uint32_t>(nRec));
    };
}

}  // namespace velt
