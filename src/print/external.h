// The programs printing hands files to: the viewer of a finished PDF (xdg-open), the mail
// program (xdg-email, or Thunderbird in a shared installation). Behind a seam so tests see
// what would be started instead of starting it.
#pragma once

#include <string>
#include <vector>

namespace velt {

class ExternalPrograms {
  public:
    virtual ~ExternalPrograms() = default;
    // Starts the program without waiting; false when it cannot be started.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& args);
    // Runs the program to its end; its exit code, or -1 when it cannot be started.
    virtual int run(const std::string& program, const std::vector<std::string>& args);
};

// The installed seam (the real one until a test installs another); nullptr restores the real.
ExternalPrograms& externalPrograms();
void setExternalPrograms(ExternalPrograms* programs);

}  // namespace velt
