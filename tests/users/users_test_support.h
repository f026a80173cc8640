// Helpers of the users tests: a data folder with its own TEMP folder, the users table made and
// filled through the engine with stored (scrambled) values, and the program's end caught as an
// exception instead of ending the test program.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/access.h"
#include "data/catalogue.h"
#include "data/files.h"
#include "data/semaphore.h"
#include "registers/register_test_support.h"
#include "users/scramble.h"
#include "users/users.h"
#include "util/current_user.h"

namespace velt::test {

// Thrown by the test's program end.
struct ProgramEnded {};

struct StoredUser {
    std::string id;
    std::string password;
    int level = 1;
};

class UsersTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        const char* previous = std::getenv("TEMP");
        previousTemp_ = previous ? previous : "";
        hadTemp_ = previous != nullptr;
        temp_ = folder_ / "TEMPDIR";
        std::filesystem::create_directory(temp_);
        ::setenv("TEMP", temp_.c_str(), 1);
        previousEnd_ = setProgramEnd([] { throw ProgramEnded{}; });
        // As the program's handler does for a file that cannot be opened: report, abandon.
        outerHandler_ = setFailureHandler([this](const Failure& f) -> Value {
            if (f.genCode == gen::kZeroDivision) return Value(0);
            failures_.push_back(f);
            throw Abandon();
        });
        resetCurrentUser();
    }
    void TearDown() override {
        signOut();
        resetCurrentUser();
        setProgramEnd(previousEnd_);
        setFailureHandler(outerHandler_);
        if (hadTemp_)
            ::setenv("TEMP", previousTemp_.c_str(), 1);
        else
            ::unsetenv("TEMP");
        RegisterTest::TearDown();
    }

    // USERS.DBF and USERS.NTX with these users, stored as the program stores them.
    static void makeUsers(const std::vector<StoredUser>& users) {
        DBGEN(usersTable().name, usersTable().fields);
        CREAINDICE();
        std::vector<Row> rows;
        for (const StoredUser& u : users) {
            std::string id = u.id, password = u.password;
            id.resize(20, ' ');
            password.resize(20, ' ');
            rows.push_back({{"USERID", Value(users::scramble(id))},
                            {"PASSWD", Value(users::scramble(password))},
                            {"LEVEL", Value(u.level)}});
        }
        addRows(usersTable().name, rows);
    }

    // The live users as the program reads them back: id and password in clear, level.
    static std::vector<StoredUser> storedUsers() {
        std::vector<StoredUser> users;
        for (const auto& row : rowsOf(usersTable().name, {"USERID", "PASSWD", "LEVEL"})) {
            users.push_back({trimBlanks(users::scramble(row[0].text())),
                             trimBlanks(users::scramble(row[1].text())),
                             static_cast<int>(row[2].num())});
        }
        return users;
    }

    // The entries of the TEMP folder whose names begin with 0x7F.
    std::vector<std::string> workFolders() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(temp_)) {
            const std::string name = e.path().filename().string();
            if (!name.empty() && name[0] == '\x7F') names.push_back(name);
        }
        return names;
    }

    std::string temp_;
    std::vector<Failure> failures_;

  private:
    FailureHandler outerHandler_;
    std::string previousTemp_;
    bool hadTemp_ = false;
    ProgramEnd previousEnd_;
};

inline bool operator==(const StoredUser& a, const StoredUser& b) {
    return a.id == b.id && a.password == b.password && a.level == b.level;
}

inline std::ostream& operator<<(std::ostream& out, const StoredUser& u) {
    return out << "{" << u.id << ", " << u.password << ", " << u.level << "}";
}

}  // namespace velt::test
