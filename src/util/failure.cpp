/*
 * Keeps a process-wide failure handler and, per thread, a stack of open procedure frames.
 * raiseFailure fills in where a failure happened from these and hands it to the handler, throwing
 * a FailureError when none is installed. Also maps errno values to the program's OS codes.
 */
#include "util/failure.h"

#include <cassert>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "util/procedure_frame.h"

namespace velt {
namespace {
FailureHandler& handlerSlot() {
    static FailureHandler handler;
    return handler;
}

struct Frame {
    const char* function;
    int line;
};

// The open procedure frames of this thread, innermost last.
std::vector<Frame>& frames() {
    thread_local std::vector<Frame> open;
    return open;
}

// The table engine and the utility library are not the program's own modules: a failure they
// raise is reported at the program's procedure below which it happened.
bool passedOver(std::string_view file) {
    return file.find("src/data/engine/") != std::string_view::npos ||
           file.find("src/util/") != std::string_view::npos;
}
}  // namespace

// The default argument is evaluated at the caller, so the frame records the procedure that
// declares it; frames must end in reverse order for push and pop to match.
ProcedureFrame::ProcedureFrame(std::source_location where) {
    frames().push_back({where.function_name(), static_cast<int>(where.line())});
}

ProcedureFrame::~ProcedureFrame() {
    assert(!frames().empty());
    frames().pop_back();
}

int osCodeFromErrno(int err) {
    switch (err) {
        case ENOENT: return oscode::kFileNotFound;
        case ENOTDIR: return oscode::kPathNotFound;
        case EACCES:
        case EPERM: return oscode::kAccessDenied;
        case EROFS: return oscode::kWriteProtect;
        case ENODEV:
        case ENXIO: return oscode::kNotReady;
        case EIO: return oscode::kGenFailure;
        case EAGAIN:
        case EBUSY: return oscode::kSharingViolation;
        case ENOSPC: return oscode::kDiskFull;
        default: return 0;
    }
}

FailureError::FailureError(Failure f) : failure_(std::move(f)) {
    what_ = failure_.subSystem + "/" +
            (failure_.subCode ? std::to_string(*failure_.subCode) : std::string("???"));
    if (!failure_.description.empty()) what_ += "  " + failure_.description;
    if (!failure_.fileName.empty()) what_ += ": " + failure_.fileName;
}

FailureHandler setFailureHandler(FailureHandler handler) {
    FailureHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

Value raiseFailure(Failure failure, std::source_location where) {
    // A function already set is kept; otherwise the caller is named unless it lies in the engine
    // or utility library, then the innermost open frame, and with no frame none.
    if (failure.function.empty()) {
        if (!passedOver(where.file_name())) {
            failure.function = where.function_name();
            failure.line = static_cast<int>(where.line());
        } else if (!frames().empty()) {
            failure.function = frames().back().function;
            failure.line = frames().back().line;
        }
    }
    if (!handlerSlot()) throw FailureError(std::move(failure));
    return handlerSlot()(failure);
}

}  // namespace velt
