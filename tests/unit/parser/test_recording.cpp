// Tests of token recording and replay: the stream's exact bytes, a round trip with positions,
// settings and wide strings, the settings image layout, and the misuse checks.
#include "parser/scanner.h"

#include "scan_harness.h"

namespace kqc::test {
namespace {

// Records the tokens of one scanner into a byte stream and replays them in another, checking that
// tokens, positions and settings come back unchanged. The usual path is that record() fills a
// tdynamicarray, the scanner is deleted, and a new one opened on a short text is given the stream.
// The tests share the globals current_scanner, token and current_settings, so those whose source
// switches a setting put initial_settings back before they replay. The first recorded token is
// current as soon as start_replay returns, so the loops look at the token before they read on, and
// they stop when replay_buffer is null.
class Recording : public ScannerTest {
  protected:
    /// Records every token of `source` (up to the end of file) into `stream`.
    std::vector<Tok> record(const std::string& source, tdynamicarray& stream) {
        open(source);
        // open() has already made the first token current, and the recording begins with that one:
        // for "a b" the stream starts with a, not with b.
        current_scanner->start_recording(&stream);
        std::vector<Tok> seen;
        while (token != _EOF) {
            seen.push_back(current());
            // The read that reaches the end of the file also ends the loop, so _EOF is neither in
            // `seen` nor in the stream; "a b\nd" ends with the bytes of d.
            current_scanner->read_token(true);
        }
        current_scanner->stop_recording();
        return seen;
    }
    /// Replays `stream` in a fresh scanner whose current token is `begin`.
    std::vector<Tok> replay(tdynamicarray& stream, std::vector<bool>* range_checks = nullptr) {
        // The recording scanner is removed first, so the replay can draw on nothing but the stream
        // and the global settings.
        delete current_scanner;
        current_scanner = nullptr;
        // A keyword has to be current here, because start_replay refuses to start on an identifier
        // (see Misuse). The `end` behind it lets a caller check that normal scanning goes on after
        // the replay.
        open("begin end");
        std::vector<Tok> got;
        current_scanner->start_replay(&stream);
        while (current_scanner->replay_buffer) {
            got.push_back(current());
            // Taken before the next read, so flag i belongs to token i.
            if (range_checks)
                range_checks->push_back(current_settings.local_switches.contains(cs_check_range));
            current_scanner->read_token(false);
        }
        return got;
    }
    /// Expects the same tokens at the same positions.
    static void expect_same_tokens(const std::vector<Tok>& got, const std::vector<Tok>& expected) {
        // The loop indexes `expected` by the size of `got`, so unequal sizes must stop here. The
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], expected[i]);
            EXPECT_EQ(got[i].line, expected[i].line);
            EXPECT_EQ(got[i].column, expected[i].column);
        }
    }
    static std::vector<uint8_t> bytes(tdynamicarray& stream) {
        std::vector<uint8_t> b(static_cast<std::size_t>(stream.size()));
        // Writing has moved the stream's position, so it must go back to the start before the
        // bytes are read.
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
    // The source mixes a real and a hexadecimal number, a doubled quote, wide characters and a
    // control character over two lines, so several kinds of token text and a change of line pass
    // through the stream.
    std::vector<Tok> seen = record("Abc := 1.5 + 'x''y' ;\n   and #300#301 ^M $1F", stream);
    expect_same_tokens(replay(stream), seen);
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
    // The next lines index the data, so a wrong length must end the test. The values 300 and 301
    // do not fit in a byte, which is why the token has to be a wide string.
    ASSERT_EQ(pattern_wide->len, 2);
    EXPECT_EQ(pattern_wide->data[0], 300);
    EXPECT_EQ(pattern_wide->data[1], 301);
}

TEST_F(Recording, SettingsChangedInsideDoNotLeakOut) {
    tdynamicarray stream(256);
    record("x {$R+} y z", stream);
    // Recording ran through {$R+} and left range checks on in the global settings. Without this
    // reset the last check could not tell a leak out of the replay from that leftover.
    current_settings = initial_settings;
    ASSERT_FALSE(current_settings.local_switches.contains(cs_check_range));
    std::vector<bool> range;
    replay(stream, &range);
    // The directive stands behind x, so x is replayed with the old setting and only y and z with
    // the new one.
    EXPECT_EQ(range, (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_range));
}

// A specialization met inside replayed text replays its own stream; then the interrupted stream
// goes on after the token where it stopped, with its own positions and settings, even when the
// nested stream is the same one.
TEST_F(Recording, NestedReplayResumesTheInterruptedStream) {
    tdynamicarray inner(256);
    const std::vector<Tok> b = record("\n\n{$R+}x + y", inner);
    delete current_scanner;
    current_scanner = nullptr;
    current_settings = initial_settings;
    tdynamicarray outer(256);
    const std::vector<Tok> a = record("p < q > r", outer);
    struct Case {
        const char* what;
        tdynamicarray* nested;
        std::vector<Tok> nested_tokens;
        bool nested_range_check;
    };
    for (const Case& c :
         {Case{"another stream", &inner, b, true}, Case{"the same stream", &outer, a, false}}) {
        SCOPED_TRACE(c.what);
        // First come p < q >, then the nested tokens, then > once more, since it is current again
        // when the nested replay ends, and last r. That makes 4 + 3 + 2 = 9 tokens with `inner`
        // and 4 + 5 + 2 = 11 when `outer` is nested in itself.
        std::vector<Tok> expected(a.begin(), a.begin() + 4);
        expected.insert(expected.end(), c.nested_tokens.begin(), c.nested_tokens.end());
        expected.push_back(a[3]);
        expected.push_back(a[4]);
        std::vector<bool> expected_range(expected.size(), false);
        std::fill_n(expected_range.begin() + 4, c.nested_tokens.size(), c.nested_range_check);

        delete current_scanner;
        current_scanner = nullptr;
        current_settings = initial_settings;
        open("begin end");
        current_scanner->start_replay(&outer);
        std::vector<Tok> got;
        std::vector<bool> range;
        bool nested = false;
        while (current_scanner->replay_buffer) {
            got.push_back(current());
            range.push_back(current_settings.local_switches.contains(cs_check_range));
            // The flag allows one nested replay. Without it the > that comes back afterwards, and
            // in the second case also the > inside the nested stream, would start another one and
            // the loop would not end.
            if (token == _GT && !nested) {
                nested = true;
                current_scanner->start_replay(c.nested);
            } else {
                current_scanner->read_token(false);
            }
        }
        expect_same_tokens(got, expected);
        EXPECT_EQ(range, expected_range);
        // The file goes on behind the outermost replay's token.
        EXPECT_EQ(token, _BEGIN);
        current_scanner->read_token(false);
        EXPECT_EQ(token, _END);
    }
}

// The token current at the start comes back as it was: a keyword that the last replayed word
// left in id_token must not match it.
TEST_F(Recording, ResumedTokenDropsTheLastWordsKeyword) {
    tdynamicarray stream(256);
    set_mode({m_all, m_tp7});
    record("x property", stream);
    delete current_scanner;
    current_scanner = nullptr;
    open("begin");
    const ttoken before = id_token;
    current_scanner->start_replay(&stream);
    current_scanner->read_token(false);
    // Makes sure the replay really left a different keyword behind; otherwise the comparison at
    // the end would prove nothing.
    ASSERT_EQ(id_token, _PROPERTY);
    current_scanner->read_token(false);
    EXPECT_EQ(token, _BEGIN);
    EXPECT_EQ(id_token, before);
}

// While a replay runs, a recording stores the replayed tokens with their replayed positions and
// settings, so recording the replay gives the same stream again.
TEST_F(Recording, RecordingAReplayCopiesTheStream) {
    tdynamicarray stream(256);
    record("a {$R+} b\n  c := 'd'", stream);
    delete current_scanner;
    current_scanner = nullptr;
    current_settings = initial_settings;
    open("begin");
    tdynamicarray copy(256);
    // The recording starts while `begin` is current and stops when it is current again, yet equal
    // streams mean that `begin` is stored at neither end.
    current_scanner->start_recording(&copy);
    current_scanner->start_replay(&stream);
    while (current_scanner->replay_buffer)
        current_scanner->read_token(true);
    current_scanner->stop_recording();
    EXPECT_EQ(bytes(copy), bytes(stream));
}

TEST_F(Recording, Misuse) {
    tdynamicarray stream(256);
    open("x");
    // A refused start must leave no recording active, or the stop on the next line would not
    // throw.
    EXPECT_THROW(current_scanner->start_recording(nullptr), ECompilerAbort);
    EXPECT_THROW(current_scanner->stop_recording(), ECompilerAbort);
    EXPECT_THROW(current_scanner->replay_token(), ECompilerAbort);
    // The current token is an identifier, whose text a replay would overwrite.
    EXPECT_THROW(current_scanner->start_replay(&stream), ECompilerAbort);
    // This start is valid and has to succeed after the refused calls; only the second one, made
    // while the first is running, is an error.
    current_scanner->start_recording(&stream);
    EXPECT_THROW(current_scanner->start_recording(&stream), ECompilerAbort);
}

TEST_F(Recording, CorruptStreamIsAnInternalError) {
    tdynamicarray stream(256);
    // The byte after _GENERICSPECIALTOKEN says what kind of entry follows, and 9 is no known kind.
    // The error comes from start_replay itself, because it reads the first token at once.
    const uint8_t bad[] = {_GENERICSPECIALTOKEN, 9};
    stream.write(bad, 2);
    open("begin");
    EXPECT_THROW(current_scanner->start_replay(&stream), ECompilerAbort);
    tdynamicarray cut(256);
    // The length byte announces five characters but only one follows, so the read runs past the
    // end of the stream.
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
    // Stores a value low byte first, whatever the host's byte order: 0x01020304 at offset 52
    // becomes 04 03 02 01 in bytes 52 to 55.
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 1u << cs_check_unit_name);
    put32(4, 1u); // member 32 is bit 0 of the second word; the set takes 32 bytes
    put32(32, 1u << cs_support_macro);
    put32(36, 1u << cs_check_range);
    put32(40, (1u << m_all) | (1u << m_except));
    put32(44, 1u << cs_opt_level2);
    // The two packing values take one byte each. Bytes 50 and 51 stay zero, so the 32-bit fields
    // go on at 52, a multiple of four.
    expected[48] = 4;
    expected[49] = 1;
    put32(52, 0x01020304);
    put32(96, 0xFFFFFFFFu);
    put32(100, cpu_armv5);
    put32(104, cpu_armv4);
    put32(108, fpu_vfp);
    expected[112] = asmmode_arm_gas;
    expected[113] = it_interfacecorba;
    expected[114] = pocall_stdcall;
    // The code page name is a length byte followed by room for 20 characters: 115 + 1 + 20 = 136,
    // where the next field begins. The unused characters are zero.
    expected[115] = 4;
    expected[116] = 'u';
    expected[117] = 't';
    expected[118] = 'f';
    expected[119] = '8';
    expected[136] = 8;
    expected[137] = 3;
    EXPECT_EQ(image, expected);
    tsettings back;
    ASSERT_TRUE(settings_from_image(image, back));
    EXPECT_EQ(back, s);
    // Values outside their enumerations and sets are refused.
    for (std::size_t at : {std::size_t{108}, std::size_t{115}, std::size_t{20}}) {
        tsettings_image bad = image;
        bad[at] = 200;
        EXPECT_FALSE(settings_from_image(bad, back)) << at;
    }
}

} // namespace
} // namespace kqc::test
