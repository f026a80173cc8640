// Where a failure is reported: raiseFailure records the program's own code that raised it, the
// caller, unless the caller is the table engine or this utility library, whose procedures carry
// no names of their own; then the innermost open ProcedureFrame (the operation that failed, such
// as DBOPEN), or no function at all.
#pragma once

#include <source_location>

namespace velt {

// Marks, for its lifetime, a procedure of the program that works through the table engine: a
// failure the engine raises below it names this procedure and the frame's line.
class ProcedureFrame {
public:
    explicit ProcedureFrame(std::source_location where = std::source_location::current());
    ~ProcedureFrame();
    ProcedureFrame(const ProcedureFrame&) = delete;
    ProcedureFrame& operator=(const ProcedureFrame&) = delete;
};

}  // namespace velt
