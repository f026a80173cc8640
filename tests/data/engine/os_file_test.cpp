// Every file of the engine reaches the disk through the one door of system calls: a write or
// flush made to fail there is reported as the failure of that file, with the disk-full sub-code
// for a full disk, whichever kind of file (table, memo, compound index) met it.
#include "data/engine/os_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "data/engine/cdx_file.h"
#include "data/engine/engine_failure.h"
#include "data/engine/engine_test_support.h"
#include "data/engine/faulty_calls.h"
#include "data/engine/work_area.h"
#include "data/engine/work_areas.h"

namespace velt::engine {
namespace {

using testing::TempDir;
using velt::test::FaultyCalls;

CdxTagSpec nameTag() {
    CdxTagSpec spec;
    spec.name = "NAME";
    spec.keyExpr = "NAME";
    spec.keyLength = 8;
    return spec;
}

struct Files {
    TempDir dir;
    std::string table = dir.file("T.DBF");
    std::string memo = dir.file("T.DBT");
    std::string index = dir.file("T.NTX");
    std::unique_ptr<CdxFile> cdx;
    WorkArea area{1};

    Files() {
        createTable(table, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}});
        cdx = CdxFile::create(index);
        auto builder = cdx->buildTag(nameTag());
        builder.add("ALFA    ", 1);
        builder.finish();
        area.open(table, OpenOptions{{}, false, false});
        area.append();
        area.put("NAME", Value("ALFA"));
        area.flush();
    }
};

struct Case {
    const char* name;
    unsigned kind;  // the kind of call made to fail
    std::function<void(Files&)> action;
    std::string Files::*file;  // the file the failure names
};

const Case kCases[] = {
    {"index insert", FaultyCalls::kWrite, [](Files& f) { f.cdx->tags()[0]->insert("BETA    ", 2); },
     &Files::index},
    {"index flush", FaultyCalls::kFlush, [](Files& f) { f.cdx->flush(); }, &Files::index},
    {"index creation", FaultyCalls::kWrite,
     [](Files& f) { CdxFile::create(f.dir.file("NEW.NTX")); }, nullptr},
    {"row write", FaultyCalls::kWrite,
     [](Files& f) {
         f.area.put("NAME", Value("GAMMA"));
         f.area.flush();
     },
     &Files::table},
    {"memo write", FaultyCalls::kWrite,
     [](Files& f) { f.area.put("NOTE", Value(std::string(3000, 'n'))); }, &Files::memo},
    {"table flush", FaultyCalls::kFlush, [](Files& f) { f.area.flush(); }, &Files::table},
};

TEST(OsFileDoor, EveryFileReportsTheFailedCallAsItsOwn) {
    for (const Case& c : kCases) {
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE(std::string(c.name) + (error == ENOSPC ? " ENOSPC" : " EIO"));
            Files files;
            if (c.kind == FaultyCalls::kFlush) files.area.put("NAME", Value("DELTA"));
            std::optional<Failure> failure;
            {
                FaultyCalls faults;
                faults.counted = c.kind;
                faults.failAt = 1;
                faults.error = error;
                failure = testing::failureOf([&] { c.action(files); });
                EXPECT_GE(faults.calls, 1);
            }
            ASSERT_TRUE(failure.has_value());
            const std::string expected = c.file ? files.*c.file : files.dir.file("NEW.NTX");
            EXPECT_EQ(failure->fileName, expected);
            EXPECT_EQ(failure->subSystem, kLayerName);
            EXPECT_EQ(failure->genCode, gen::kWrite);
            if (error == ENOSPC) {
                EXPECT_EQ(failure->subCode, kSubCodeDiskFull);
                EXPECT_EQ(failure->osCode, oscode::kDiskFull);
            } else {
                EXPECT_EQ(failure->subCode, sub::kWrite);
                EXPECT_EQ(failure->osCode, oscode::kGenFailure);
            }
        }
    }
}

// A killed or failed call can only be found again if the count is the same on every run.
TEST(OsFileDoor, CallsAreCountedAlikeOnEveryRun) {
    int counts[2] = {0, 0};
    for (int& count : counts) {
        Files files;
        FaultyCalls faults;
        files.area.append();
        files.area.put("NAME", Value("EPSILON"));
        files.area.put("NOTE", Value(std::string(1000, 'e')));
        files.area.flush();
        files.cdx->tags()[0]->insert("EPSILON ", 2);
        files.cdx->flush();
        count = faults.calls;
    }
    EXPECT_GT(counts[0], 4);
    EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
}  // namespace velt::engine
