// Tests of token recording and replay: the stream's exact bytes, a round trip with positions,
// settings and wide strings, the settings image layout, and the misuse checks.
#include "parser/scanner.h"

#include "scan_harness.h"

namespace kqc::test {
namespace {

class Recording : public ScannerTest {
  protected:
    /// Records every token of `source` (up to the end of file) into `stream`.
    std::vector<Tok> record(const std::string& source, tdynamicarray& stream) {
        open(source);
        current_scanner->start_recording(&stream);
        std::vector<Tok> seen;
        while (token != _EOF) {
            seen.push_back(current());
            current_scanner->read_token(true);
        }
        current_scanner->stop_recording();
        return seen;
    }
    /// Replays `stream` in a fresh scanner whose current token is `begin`.
    std::vector<Tok> replay(tdynamicarray& stream, std::vector<bool>* range_checks = nullptr) {
        delete current_scanner;
        current_scanner = nullptr;
        open("begin end");
        std::vector<Tok> got;
        current_scanner->start_replay(&stream);
        while (current_scanner->replay_buffer) {
            got.push_back(current());
            if (range_checks)
                range_checks->push_back(current_settings.local_switches.contains(cs_check_range));
            current_scanner->read_token(false);
        }
        return got;
    }
    static std::vector<uint8_t> bytes(tdynamicarray& stream) {
        std::vector<uint8_t> b(static_cast<std::size_t>(stream.size()));
        stream.seek(0);
        stream.read(b.data(), stream.size());
        return b;
    }
};

TEST_F(Recording, StreamBytes) {
    tdynamicarray stream(256);
    record("a b\nd", stream);
    tsettings_image image = settings_to_image(current_settings);
    std::vector<uint8_t> expected = {_GENERICSPECIALTOKEN, ST_LOADSETTINGS};
    // Reserved first: g++ 12 at -O2 misreads the growing insert as out of bounds.
    expected.reserve(512);
    expected.insert(expected.end(), image.begin(), image.end());
    const std::vector<uint8_t> rest = {_GENERICSPECIALTOKEN,
                                       ST_LINE,
                                       1,
                                       0,
                                       0,
                                       0,
                                       _GENERICSPECIALTOKEN,
                                       ST_COLUMN,
                                       1,
                                       0,
                                       _GENERICSPECIALTOKEN,
                                       ST_FILEINDEX,
                                       1,
                                       0,
                                       _ID,
                                       _ID,
                                       1,
                                       'a',
                                       _GENERICSPECIALTOKEN,
                                       ST_COLUMN,
                                       3,
                                       0,
                                       _ID,
                                       _ID,
                                       1,
                                       'b',
                                       _GENERICSPECIALTOKEN,
                                       ST_LINE,
                                       2,
                                       0,
                                       0,
                                       0,
                                       _GENERICSPECIALTOKEN,
                                       ST_COLUMN,
                                       1,
                                       0,
                                       _ID,
                                       _ID,
                                       1,
                                       'd'};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(bytes(stream), expected);
}

TEST_F(Recording, RoundTripKeepsTokensPositionsAndTexts) {
    tdynamicarray stream(256);
    std::vector<Tok> seen = record("Abc := 1.5 + 'x''y' ;\n   and #300#301 ^M $1F", stream);
    std::vector<Tok> got = replay(stream);
    ASSERT_EQ(got.size(), seen.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], seen[i]);
        EXPECT_EQ(got[i].line, seen[i].line);
        EXPECT_EQ(got[i].column, seen[i].column);
    }
    // After the replay the interrupted token is back, and scanning goes on behind it.
    EXPECT_EQ(token, _BEGIN);
    current_scanner->read_token(true);
    EXPECT_EQ(token, _END);
}

TEST_F(Recording, IdentifiersAndWideStringsReplayExactly) {
    tdynamicarray stream(256);
    record("MixedCase #300#301", stream);
    delete current_scanner;
    current_scanner = nullptr;
    open("begin");
    current_scanner->start_replay(&stream);
    EXPECT_EQ(token, _ID);
    EXPECT_EQ(original_pattern, "MixedCase");
    EXPECT_EQ(pattern, "MIXEDCASE");
    current_scanner->read_token(false);
    EXPECT_EQ(token, _CWSTRING);
    ASSERT_EQ(pattern_wide->len, 2);
    EXPECT_EQ(pattern_wide->data[0], 300);
    EXPECT_EQ(pattern_wide->data[1], 301);
}

TEST_F(Recording, SettingsChangedInsideDoNotLeakOut) {
    tdynamicarray stream(256);
    record("x {$R+} y z", stream);
    current_settings = initial_settings;
    ASSERT_FALSE(current_settings.local_switches.contains(cs_check_range));
    std::vector<bool> range;
    replay(stream, &range);
    EXPECT_EQ(range, (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_range));
}

TEST_F(Recording, Misuse) {
    tdynamicarray stream(256);
    open("x");
    EXPECT_THROW(current_scanner->start_recording(nullptr), ECompilerAbort);
    EXPECT_THROW(current_scanner->stop_recording(), ECompilerAbort);
    EXPECT_THROW(current_scanner->replay_token(), ECompilerAbort);
    // The current token is an identifier, whose text a replay would overwrite.
    EXPECT_THROW(current_scanner->start_replay(&stream), ECompilerAbort);
    current_scanner->start_recording(&stream);
    EXPECT_THROW(current_scanner->start_recording(&stream), ECompilerAbort);
}

TEST_F(Recording, CorruptStreamIsAnInternalError) {
    tdynamicarray stream(256);
    const uint8_t bad[] = {_GENERICSPECIALTOKEN, 9};
    stream.write(bad, 2);
    open("begin");
    EXPECT_THROW(current_scanner->start_replay(&stream), ECompilerAbort);
    tdynamicarray cut(256);
    const uint8_t truncated[] = {_ID, _ID, 5, 'a'};
    cut.write(truncated, 4);
    delete current_scanner;
    current_scanner = nullptr;
    open("begin");
    EXPECT_THROW(current_scanner->start_replay(&cut), ECompilerAbort);
}

TEST_F(Recording, SettingsImageLayout) {
    tsettings s;
    s.global_switches = {cs_check_unit_name, cs_link_no_default_lib_order};
    s.module_switches = {cs_support_macro};
    s.local_switches = {cs_check_range};
    s.mode_switches = {m_all, m_except};
    s.optimizer_switches = {cs_opt_level2};
    s.set_packing = 4;
    s.enum_packing = 1;
    s.alignment.proc_align = 0x01020304;
    s.alignment.max_c_record_align = -1;
    s.cpu_type = cpu_armv5;
    s.optimize_cpu_type = cpu_armv4;
    s.fpu_type = fpu_vfp;
    s.asm_mode = asmmode_arm_gas;
    s.interface_type = it_interfacecorba;
    s.default_calling = pocall_stdcall;
    s.source_codepage = "utf8";
    s.record_packing = 8;
    s.max_fpu_registers = 3;
    tsettings_image image = settings_to_image(s);
    tsettings_image expected{};
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 1u << cs_check_unit_name);
    put32(4, 1u); // member 32 is bit 0 of the second word
    put32(8, 1u << cs_support_macro);
    put32(12, 1u << cs_check_range);
    put32(16, (1u << m_all) | (1u << m_except));
    put32(20, 1u << cs_opt_level2);
    expected[24] = 4;
    expected[25] = 1;
    put32(28, 0x01020304);
    put32(72, 0xFFFFFFFFu);
    put32(76, cpu_armv5);
    put32(80, cpu_armv4);
    put32(84, fpu_vfp);
    expected[88] = asmmode_arm_gas;
    expected[89] = it_interfacecorba;
    expected[90] = pocall_stdcall;
    expected[91] = 4;
    expected[92] = 'u';
    expected[93] = 't';
    expected[94] = 'f';
    expected[95] = '8';
    expected[112] = 8;
    expected[113] = 3;
    EXPECT_EQ(image, expected);
    tsettings back;
    ASSERT_TRUE(settings_from_image(image, back));
    EXPECT_EQ(back, s);
    // Values outside their enumerations are refused.
    tsettings_image bad = image;
    bad[84] = 200;
    EXPECT_FALSE(settings_from_image(bad, back));
    bad = image;
    bad[91] = 21;
    EXPECT_FALSE(settings_from_image(bad, back));
}

} // namespace
} // namespace kqc::test
