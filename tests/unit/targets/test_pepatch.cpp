// Tests of the header patch of a linked Windows CE image: the fields it writes (only those
// given), the slack it zeroes and the data it keeps; images it refuses untouched; a close that
// fails, which is no patched image; and the peseal stand-in, which applies it from its script
// line.
#include "targets/pepatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/unit/asm_check.h"
#include "tests/unit/targets/pe_image_fixture.h"

namespace kqc {
namespace {

using petest::bytes;
using petest::le16;
using petest::le32;
using petest::optional_pos;

// Each test works on a real file in a scratch directory of its own: it writes an image to file(),
// patches it there and reads the file back, so the checks see what reached the disk.
class PePatch : public ::testing::Test {
  protected:
    std::string file() const { return dir_ + "/prog.exe"; }
    // Opens, patches and releases the file in one call; the handle is gone on return, before the
    // caller reads the file back. A failed open is recorded with EXPECT, since ASSERT cannot stand
    // in a function that returns a value, and yields a default result instead of a null
    // dereference.
    tpe_patch_result patch_file(const tpe_patch& patch) {
        std::unique_ptr<tpe_image_file> f = open_pe_image_file(file());
        EXPECT_NE(f, nullptr);
        return f ? patch_pe_image(*f, patch) : tpe_patch_result{};
    }
    std::string dir_ = asmtest::scratch_dir();
};

TEST_F(PePatch, WritesTheGivenFieldsZeroesTheSlackAndKeepsTheData) {
    struct Case {
        const char* what;
        tpe_patch patch;
        uint32_t reserve, commit, base, flags;
        uint16_t major, minor;
    };
    // Holds both a reserve of 0x40000 and a maximum of 0x80000, so the expected reserve of 0x80000
    // shows which of the two is taken.
    tpe_patch all;
    all.stack_reserve = 0x40000;
    all.loader_flags = 0x11;
    all.image_base = 0x20000;
    all.stack_commit = 0x2000;
    all.max_stack_reserve = 0x80000;
    all.major_version = 3;
    all.minor_version = 7;
    const Case cases[] = {
        // Only the stack reserve: the other fields stay as the linker wrote them.
        {"stack only", tpe_patch{0x40000, {}, {}, {}, {}, {}, {}}, 0x40000,
         petest::linker_stack_commit, 0x10000, 0, 0, 0},
        // The largest stack wins over the reserve; every directive field is written.
        {"every field", all, 0x80000, 0x2000, 0x20000, 0x11, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, as the case before has patched the file.
        petest::write_file(file(), petest::image());
        const tpe_patch_result r = patch_file(c.patch);
        ASSERT_EQ(r.status, tpe_patch_status::done);
        EXPECT_EQ(r.code_size, petest::code_size);
        EXPECT_EQ(r.initialized_data_size, petest::initialized_size);
        EXPECT_EQ(r.uninitialized_data_size, petest::uninitialized_size);
        EXPECT_EQ(r.stack_reserved, c.reserve);
        EXPECT_EQ(r.stack_committed, c.commit);

        // The expectation starts from the changes common to every patch, then takes the case's
        // fields at their PE32 optional header offsets. For a field the patch leaves out, the case
        // holds the value the linker wrote, such as 0x10000 for the image base, so the same lines
        // also prove that it was kept.
        bytes expected = petest::patched(petest::image());
        petest::put32(expected, optional_pos + 72, c.reserve);
        petest::put32(expected, optional_pos + 76, c.commit);
        petest::put32(expected, optional_pos + 28, c.base);
        petest::put32(expected, optional_pos + 88, c.flags);
        petest::put16(expected, optional_pos + 44, c.major);
        petest::put16(expected, optional_pos + 46, c.minor);
        const bytes got = petest::read_file(file());
        // Fatal, because the loop below indexes both buffers by one counter; it also shows that
        // patching does not change the file's length.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "at " << i;
        // Two fields are checked against plain values, without the help of petest::patched: the
        // subsystem, 9 for Windows CE, and the time stamp of the COFF header.
        EXPECT_EQ(le16(got, optional_pos + 68), 9);
        EXPECT_EQ(le32(got, petest::headers_pos + 4), 0u);
    }
}

TEST_F(PePatch, RefusesWhatIsNoImageAndLeavesItAlone) {
    struct Case {
        const char* what;
        std::function<void(bytes&)> damage;
    };
    // Every entry spoils one thing in an otherwise good image. Offset 60 points to the PE headers,
    // and 0x20B marks a PE32+ header. Sixty section headers of 40 bytes would need 2400 bytes. The
    // section data case passes the 224 bytes of the optional header and two section headers, then
    // changes the raw data size of the third.
    const Case cases[] = {
        {"no PE signature", [](bytes& b) { b[petest::signature_pos + 1] = 'X'; }},
        {"headers past the end", [](bytes& b) { petest::put32(b, 60, 0x7F0); }},
        {"no PE32 optional header", [](bytes& b) { petest::put16(b, optional_pos, 0x20B); }},
        {"short optional header", [](bytes& b) { petest::put16(b, petest::headers_pos + 16, 96); }},
        {"section table past the end", [](bytes& b) { petest::put16(b, petest::headers_pos + 2, 60); }},
        {"section data past the end",
         [](bytes& b) { petest::put32(b, optional_pos + 224 + 2 * 40 + 16, 0x400); }},
        {"cut short", [](bytes& b) { b.resize(0x50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes b = petest::image();
        c.damage(b);
        petest::write_file(file(), b);
        // The same patch succeeds on the undamaged image in the test above, so a refusal comes
        // from the damage alone.
        const tpe_patch_result r = patch_file(tpe_patch{0x40000, {}, {}, {}, {}, {}, {}});
        EXPECT_EQ(r.status, tpe_patch_status::not_an_image);
        EXPECT_FALSE(r.stack_reserved);
        // Compares the whole file, so a refusal that came after some field was already written
        // would show.
        EXPECT_EQ(petest::read_file(file()), b);
    }
}

/// The image file whose closing reports a fault, as a file system does that could not store
/// what was written last.
class tclose_fails : public tpe_image_file {
  public:
    // Takes over the file, which must not be null: every call is passed on to it unchecked.
    explicit tclose_fails(std::unique_ptr<tpe_image_file> file) : file_(std::move(file)) {}
    bool read_at(uint32_t p, void* b, uint32_t n) override { return file_->read_at(p, b, n); }
    bool write_at(uint32_t p, const void* b, uint32_t n) override { return file_->write_at(p, b, n); }
    uint32_t size() override { return file_->size(); }
    bool close() override {
        // The real file is still closed; only its result is replaced by a failure.
        file_->close();
        return false;
    }

  private:
    std::unique_ptr<tpe_image_file> file_;
};

TEST_F(PePatch, AFaultAtClosingIsNoPatchedImage) {
    petest::write_file(file(), petest::image());
    tclose_fails f(open_pe_image_file(file()));
    // Reads and writes go through as usual, so the status can only come from close(), which
    // patch_pe_image has to call and check itself.
    const tpe_patch_result r = patch_pe_image(f, tpe_patch{0x40000, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(r.status, tpe_patch_status::close_failed);
}

TEST_F(PePatch, AFileThatCannotBeOpenedForWritingIsNone) {
    EXPECT_EQ(open_pe_image_file(dir_ + "/missing.exe"), nullptr);
    // A directory exists but is no file to write to, so a mere test for existence would not be
    // enough here.
    EXPECT_EQ(open_pe_image_file(dir_), nullptr);
}

TEST_F(PePatch, PesealAppliesThePatchOfItsScriptLine) {
    const std::string peseal = std::string(KQC_TOOLS_DIR) + "/arm-wince-pe-peseal";
    struct Case {
        const char* what;
        std::vector<std::string> args; ///< "IMAGE" stands for the image
        int exit_code;
        uint32_t reserve;
        uint16_t major, minor;
    };
    // The stack size is given in decimal. Version "2.5" becomes major 2 and minor 5, while "7"
    // alone leaves the minor number 0. In the cases that exit with 1 the reserve and version are
    // not looked at.
    const std::vector<Case> cases = {
        {"gui with a version",
         {"--subsystem", "gui", "--version", "2.5", "--input", "IMAGE", "--stack", "1048576"}, 0,
         1048576, 2, 5},
        {"stack only", {"--input", "IMAGE", "--stack", "4096"}, 0, 4096, 0, 0},
        {"console with a major version",
         {"--subsystem", "console", "--version", "7", "--input", "IMAGE", "--stack", "8192"}, 0,
         8192, 7, 0},
        {"no stack", {"--input", "IMAGE"}, 1, 0, 0, 0},
        {"unknown subsystem", {"--subsystem", "os2", "--input", "IMAGE", "--stack", "4096"}, 1, 0, 0, 0},
        {"bad version", {"--version", "2.x", "--input", "IMAGE", "--stack", "4096"}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        petest::write_file(file(), petest::image());
        std::vector<std::string> args = c.args;
        // Replaces only arguments that equal the placeholder as a whole, in a copy, since the
        // cases are const.
        std::replace(args.begin(), args.end(), std::string("IMAGE"), file());
        const asmtest::ToolRun run = asmtest::run_tool(peseal, args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        // Stays the unpatched image when the tool is to fail: an error in the arguments must leave
        // the file as it was.
        bytes expected = petest::image();
        if (c.exit_code == 0) {
            expected = petest::patched(expected);
            petest::put32(expected, optional_pos + 72, c.reserve);
            petest::put16(expected, optional_pos + 44, c.major);
            petest::put16(expected, optional_pos + 46, c.minor);
        }
        EXPECT_EQ(petest::read_file(file()), expected);
    }
    // An image it cannot patch is removed, as the compiler removes it.
    petest::write_file(file(), bytes(100, 0));
    // These arguments are good ones, as the "stack only" case shows, so the failure is due to the
    // 100 zero bytes.
    const asmtest::ToolRun run = asmtest::run_tool(peseal, {"--input", file(), "--stack", "4096"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

} // namespace
} // namespace kqc
