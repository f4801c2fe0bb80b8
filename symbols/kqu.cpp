// The compiled-unit file container: buffered entry framing, byte order, the basic value encodings,
// the two running checksums and the portable 10-byte extended real codec.
#include "symbols/kqu.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "infra/basicutils.h"
#include "infra/crc32.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {

namespace {

/// The low sizeof(T) bytes of v, least significant first.
template <class T> void store_le(uint8_t* p, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Inverse of store_le. It starts at the highest index, so the bytes 34 12 become 0x12 and then
// 0x1234; the result does not depend on the host's byte order.
template <class T> T load_le(const uint8_t* p) {
    T v = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        v = static_cast<T>((v << 8) | p[i]);
    return v;
}

/// mant / 2^shift rounded to nearest, ties to even (shift 1..64; more gives 0).
uint64_t shift_right_rounded(uint64_t mant, int shift) {
    if (shift > 64) return 0;
    // C++ leaves a shift of a 64-bit value by 64 undefined, so that case is handled apart: the
    // quotient is 0 and the whole mantissa is the remainder.
    uint64_t q = shift == 64 ? 0 : mant >> shift;
    uint64_t rem = shift == 64 ? mant : mant & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    // On an exact half the odd quotient goes up and the even one stays: 3 shifted by 1 gives
    // quotient 1 and remainder 1, hence 2, while 5 shifted by 1 gives quotient 2 and stays 2.
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    return q;
}

constexpr uint64_t double_frac_mask = (uint64_t{1} << 52) - 1;
constexpr uint64_t double_quiet_bit = uint64_t{1} << 51;
// An extended stores its leading one in bit 63, where a double merely implies it. Encoding
// therefore sets this bit, and decoding checks it and then masks it away.
constexpr uint64_t ext_integer_bit = uint64_t{1} << 63;
constexpr int ext_bias = 16383;
constexpr int double_bias = 1023;

// The size is loaded as little-endian first and then reversed if the file is swapped: the bytes 00
// 00 01 00 load as 0x10000 and swap to 256. Kind and number are single bytes and have no order.
// Nothing is validated here; read_entry does that.
tkquentry entry_from_bytes(const uint8_t* p, bool swap) {
    tkquentry e;
    uint32_t size = load_le<uint32_t>(p);
    e.size = static_cast<int32_t>(swap ? swap_bytes32(size) : size);
    e.id = p[4];
    e.nr = p[5];
    return e;
}

std::array<uint8_t, kqu_entry_header_size> entry_to_bytes(const tkquentry& e, bool swap) {
    std::array<uint8_t, kqu_entry_header_size> b{};
    uint32_t size = static_cast<uint32_t>(e.size);
    store_le<uint32_t>(b.data(), swap ? swap_bytes32(size) : size);
    b[4] = e.id;
    b[5] = e.nr;
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The real codec

std::array<uint8_t, 10> double_to_extended(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Moves the sign from bit 63 to bit 15, its place in the 16-bit word that also carries the
    // exponent.
    uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
    int exp = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & double_frac_mask;
    uint64_t mant = 0;
    int ext_exp = 0;
    if (exp == 0x7FF) {
        // The largest exponent marks infinities and NaNs in both formats, so it is mapped directly
        // instead of being rebiased. The fraction keeps its place just under the integer bit,
        // which carries the quiet bit along.
        ext_exp = 0x7FFF;
        mant = ext_integer_bit | (frac << 11);
    } else if (exp != 0) {
        // Only the bias changes, as the wider exponent holds every normal double: 1.0 has exponent
        // 1023, giving 16383 and the mantissa 0x8000000000000000.
        ext_exp = exp - double_bias + ext_bias;
        mant = ext_integer_bit | (frac << 11);
    } else if (frac != 0) {
        // A subnormal double is a normal extended: move its leading one to the integer bit.
        int lead = std::countl_zero(frac);
        mant = frac << lead;
        // The value is frac * 2^-1074, and the leading one has moved to bit 63 by a shift of lead.
        // For frac 1, lead is 63 and the stored exponent is -1074 + 16383 = 15309. A zero skips
        // all branches and keeps mantissa and exponent 0.
        ext_exp = -1074 + 63 - lead + ext_bias;
    }
    std::array<uint8_t, 10> out{};
    store_le<uint64_t>(out.data(), mant);
    store_le<uint16_t>(out.data() + 8, static_cast<uint16_t>(sign | ext_exp));
    return out;
}

double extended_to_double(const uint8_t* bytes) {
    // Special encodings are sorted out first, so the arithmetic further down can rely on a
    // mantissa with its integer bit set and a nonzero exponent below 0x7FFF.
    uint64_t mant = load_le<uint64_t>(bytes);
    uint16_t se = load_le<uint16_t>(bytes + 8);
    uint64_t sign = uint64_t{se & 0x8000u} << 48;
    int exp = se & 0x7FFF;
    const double quiet_nan =
        std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | double_quiet_bit);
    if (exp == 0x7FFF) {
        if ((mant & ext_integer_bit) == 0) return quiet_nan;
        // Shifting left drops the integer bit, and shifting right by 12 leaves the upper 52
        // fraction bits; the lowest 11 bits of the mantissa are lost.
        uint64_t frac = (mant << 1) >> 12;
        if ((mant << 1) == 0) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
        // With a zero fraction the result would be read as infinity, so a NaN must keep at least
        // one fraction bit.
        if (frac == 0) frac = double_quiet_bit; // payload only in the dropped bits
        return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | frac);
    }
    if (mant == 0) return std::bit_cast<double>(sign);
    // Extended denormals lie far below the smallest double.
    if (exp == 0) return std::bit_cast<double>(sign);
    if ((mant & ext_integer_bit) == 0) return quiet_nan;
    int unbiased = exp - ext_bias;
    if (unbiased > double_bias) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    if (unbiased >= -1022) {
        // Cuts the 64-bit mantissa to the 53 significant bits of a double, the implied leading one
        // included.
        uint64_t m = shift_right_rounded(mant, 11);
        // Rounding can carry out of the 53 bits. A mantissa of all ones with exponent 0 rounds to
        // 2^53; halving it and raising the exponent to 1 gives exactly 2.0.
        if (m == (uint64_t{1} << 53)) {
            m >>= 1;
            ++unbiased;
            // The carry may also push a value just under 2^1024 past the largest finite double, so
            // the range has to be checked again after rounding.
            if (unbiased > double_bias)
                return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
        }
        return std::bit_cast<double>(sign | (uint64_t(unbiased + double_bias) << 52) |
                                     (m & double_frac_mask));
    }
    // Subnormal result: value = m * 2^-1074. A carry into bit 52 is the smallest normal, whose
    // bit pattern is that same m.
    uint64_t m = shift_right_rounded(mant, -1011 - unbiased);
    return std::bit_cast<double>(sign | m);
}

// ---------------------------------------------------------------------------------------------
// Header

std::array<uint8_t, kqu_header_size> tkquheader::to_bytes() const {
    // Fields are placed at explicit offsets rather than by copying the struct, so compiler padding
    // and host byte order cannot alter the format. from_bytes must use the same offsets; the last
    // field ends at byte 40.
    std::array<uint8_t, kqu_header_size> b{};
    std::memcpy(b.data(), id.data(), 3);
    std::memcpy(b.data() + 3, version.data(), 3);
    store_le<uint16_t>(b.data() + 6, compiler);
    store_le<uint16_t>(b.data() + 8, cpu);
    store_le<uint16_t>(b.data() + 10, target);
    store_le<uint32_t>(b.data() + 12, flags);
    store_le<uint32_t>(b.data() + 16, size);
    store_le<uint32_t>(b.data() + 20, checksum);
    store_le<uint32_t>(b.data() + 24, interface_checksum);
    store_le<uint32_t>(b.data() + 28, def_count);
    store_le<uint32_t>(b.data() + 32, sym_count);
    store_le<uint32_t>(b.data() + 36, payload_crc);
    return b;
}

tkquheader tkquheader::from_bytes(const uint8_t* b) {
    tkquheader h;
    std::memcpy(h.id.data(), b, 3);
    std::memcpy(h.version.data(), b + 3, 3);
    h.compiler = load_le<uint16_t>(b + 6);
    h.cpu = load_le<uint16_t>(b + 8);
    h.target = load_le<uint16_t>(b + 10);
    h.flags = load_le<uint32_t>(b + 12);
    h.size = load_le<uint32_t>(b + 16);
    h.checksum = load_le<uint32_t>(b + 20);
    h.interface_checksum = load_le<uint32_t>(b + 24);
    h.def_count = load_le<uint32_t>(b + 28);
    h.sym_count = load_le<uint32_t>(b + 32);
    h.payload_crc = load_le<uint32_t>(b + 36);
    return h;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

tkqufile::tkqufile(const std::string& name)
    : file_name(name), buffer_(std::make_unique<uint8_t[]>(kqu_buffer_size)) {
    new_header();
}

tkqufile::~tkqufile() {
    close_file();
}

// Resets the in-memory header alone; nothing reaches the file until write_header. The version
// digits must agree with kqu_version, which is 70.
void tkqufile::new_header() {
    header = tkquheader{};
    header.id = {'K', 'Q', 'U'};
    header.version = {'0', '7', '0'};
}

bool tkqufile::check_id() const {
    return header.id[0] == 'K' && header.id[1] == 'Q' && header.id[2] == 'U';
}

int32_t tkqufile::version() const {
    int32_t v = 0;
    for (char c : header.version) {
        // One character that is not a digit makes the whole version 0. For "070" the value runs
        // through 0 and 7 to 70.
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

void tkqufile::reset_read_state() {
    buffer_start = 0;
    buffer_size = 0;
    buffer_index = 0;
    entry = tkquentry{};
    entry_pos = 0;
    entry_offset = 0;
    entry_buffer_start = 0;
    error = false;
}

// Takes ownership of the stream and keeps it only on success; both callers have closed the
// previous file by then. Neither the id nor the version is tested here, so a caller must use
// check_id and version before relying on the contents.
bool tkqufile::open_stream(std::unique_ptr<TCStream> stream) {
    uint8_t raw[kqu_header_size];
    int32_t got = 0;
    try {
        int32_t size = stream->get_size();
        if (size < kqu_header_size) return false;
        stream->set_position(0);
        got = stream->read(raw, kqu_header_size);
        file_size = size;
    } catch (const ERunError&) {
        return false;
    }
    if (got != kqu_header_size) return false;
    header = tkquheader::from_bytes(raw);
    // The flags word as read decides: a big-endian writer sets bit 0x4, ours sets 0x1000.
    if ((header.flags & modflag_big_endian) != 0)
        swap_bytes = true;
    else
        swap_bytes =
            (header.flags & modflag_little_endian) == 0 && std::endian::native == std::endian::big;
    file_ = std::move(stream);
    mode = 1;
    closed = false;
    temp_closed = false;
    reset_read_state();
    // The stream stands just after the header now. While reading, buffer_start + buffer_index is
    // the file offset of the next byte, and refill and entry_data_left depend on that.
    buffer_start = kqu_header_size;
    return true;
}

bool tkqufile::open_file() {
    close_file();
    if (!host::is_regular_file(file_name)) return false;
    auto stream = std::make_unique<TCFileStream>(file_name, file_mode_open_read);
    if (!stream->is_open()) return false;
    memory_image_ = false;
    return open_stream(std::move(stream));
}

bool tkqufile::open_memory(const uint8_t* data, int32_t size) {
    close_file();
    auto stream = std::make_unique<TCMemoryStream>();
    // Writing leaves the memory stream positioned after the image; open_stream goes back to 0
    // before it reads the header.
    if (size > 0 && stream->write_buffer(data, size) != size) return false;
    memory_image_ = true;
    return open_stream(std::move(stream));
}

// Uses buffer_ as scratch space and moves the host position. Callers must have no unwritten bytes
// in the buffer and must restore the position, and the read state as well when reading. The sum is
// returned without a final inversion, as both writer and checker use it.
uint32_t tkqufile::crc_after_header() {
    uint32_t sum = 0xFFFFFFFF;
    file_->seek(kqu_header_size, seek_from_beginning);
    for (;;) {
        int32_t n = file_->read(buffer_.get(), kqu_buffer_size);
        if (n <= 0) break;
        sum = crc32_update(sum, buffer_.get(), n);
    }
    return sum;
}

bool tkqufile::payload_intact() {
    if (mode != 1 || !file_) return false;
    // Compared in 64 bits because header.size is unsigned and comes from the file. A truncated or
    // extended file is rejected here without computing the CRC.
    if (int64_t{header.size} != int64_t{file_size} - kqu_header_size) return false;
    bool intact = false;
    try {
        intact = crc_after_header() == header.payload_crc;
        file_->seek(kqu_header_size, seek_from_beginning);
    } catch (const ERunError&) {
        return false;
    }
    // The CRC pass overwrote the buffer, so the buffered data and the current entry are discarded
    // and reading resumes at the first entry.
    reset_read_state();
    buffer_start = kqu_header_size;
    return intact;
}

bool tkqufile::create_file() {
    close_file();
    // In CRC-only mode no stream exists: entries run through the same buffer and checksums, but
    // the bytes are dropped. crc_only must therefore be set before this call.
    if (!crc_only) {
        // Opening a FIFO for writing waits for a reader that may never come.
        if (host::file_exists(file_name) && !host::is_regular_file(file_name)) return false;
        auto stream = std::make_unique<TCFileStream>(file_name, file_mode_create);
        if (!stream->is_open()) return false;
        // The placeholder is 40 zero bytes that reserve the header's space. Until write_header
        // replaces them, the file fails check_id.
        auto placeholder = tkquheader{}.to_bytes();
        try {
            if (stream->write(placeholder.data(), kqu_header_size) != kqu_header_size) return false;
        } catch (const ERunError&) {
            return false;
        }
        file_ = std::move(stream);
        closed = false;
    }
    mode = 2;
    // This writer always writes in its own (little-endian) order, whatever was read before.
    swap_bytes = false;
    memory_image_ = false;
    write_failed = false;
    buffer_start = kqu_header_size;
    buffer_size = kqu_buffer_size;
    buffer_index = 0;
    // Both checksums start afresh with their switches on, so a caller that wants bytes left out
    // must turn the switches off after this call.
    crc = 0xFFFFFFFF;
    interface_crc = 0xFFFFFFFF;
    do_crc = true;
    do_interface_crc = true;
    error = false;
    entry_kind = kqu_main_entry;
    new_entry();
    return true;
}

void tkqufile::write_header() {
    if (crc_only || mode != 2 || !file_) return;
    // The buffer must be written out first: this makes buffer_start the end of the payload, from
    // which the size is taken, and frees the buffer for the CRC pass.
    flush();
    header.size = static_cast<uint32_t>(buffer_start - kqu_header_size);
    header.flags |= modflag_little_endian;
    try {
        // The entry headers are patched in place, some after their bytes left the buffer: the
        // payload is final only now, so its CRC is taken from the file.
        header.payload_crc = crc_after_header();
        auto bytes = header.to_bytes();
        file_->seek(0, seek_from_beginning);
        if (file_->write(bytes.data(), kqu_header_size) != kqu_header_size) write_failed = true;
        // Returns to the end so that later writes append instead of overwriting the payload.
        file_->seek(0, seek_from_end);
    } catch (const ERunError&) {
        write_failed = true;
    }
}

void tkqufile::flush() {
    if (mode == 2) write_buffer_out();
}

// Does not write the header: a writer calls write_header first. The flush needs both the stream
// and mode 2, so it comes before they are reset.
void tkqufile::close_file() {
    if (mode == 0) return;
    flush();
    file_.reset();
    mode = 0;
    closed = true;
    temp_closed = false;
}

void tkqufile::temp_close() {
    if (mode != 1 || temp_closed || !file_) return;
    // This is the host position, which lies at the end of the buffered block and not at the next
    // byte to be read. The buffer stays valid, so after temp_open the next refill continues
    // exactly there. Until then, reading past the buffered bytes of a closed host file looks like
    // its end.
    temp_close_pos = file_->get_position();
    // A memory image has nothing to give back to the host: keep it.
    if (!memory_image_) file_.reset();
    temp_closed = true;
}

void tkqufile::temp_open() {
    if (!temp_closed) return;
    if (!memory_image_) {
        auto stream = std::make_unique<TCFileStream>(file_name, file_mode_open_read);
        if (!stream->is_open()) {
            error = true;
            mode = 0;
            closed = true;
            temp_closed = false;
            return;
        }
        file_ = std::move(stream);
    }
    file_->seek(temp_close_pos, seek_from_beginning);
    temp_closed = false;
}

// ---------------------------------------------------------------------------------------------
// Buffered reading

bool tkqufile::refill() {
    if (!file_ || mode != 1) return false;
    // The old block's length must be added before buffer_size is replaced. At the end of the file
    // buffer_size becomes 0, so repeated calls leave buffer_start where it is.
    buffer_start += buffer_size;
    buffer_index = 0;
    try {
        buffer_size = std::max<int32_t>(0, file_->read(buffer_.get(), kqu_buffer_size));
    } catch (const ERunError&) {
        buffer_size = 0;
    }
    return buffer_size > 0;
}

int32_t tkqufile::read_data(void* buffer, int32_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < n) {
        if (buffer_index >= buffer_size && !refill()) break;
        int32_t part = std::min(n - done, buffer_size - buffer_index);
        std::memcpy(out + done, buffer_.get() + buffer_index, static_cast<size_t>(part));
        buffer_index += part;
        done += part;
    }
    return done;
}

int32_t tkqufile::skip_data(int32_t n) {
    int32_t done = 0;
    while (done < n) {
        if (buffer_index >= buffer_size && !refill()) break;
        int32_t part = std::min(n - done, buffer_size - buffer_index);
        buffer_index += part;
        done += part;
    }
    return done;
}

uint8_t tkqufile::read_entry() {
    if (mode != 1) {
        error = true;
        return 0;
    }
    int32_t left = entry_left();
    // Unread payload is skipped, so a reader may leave an entry early. The entry from open_stream
    // has size 0, so the first call skips nothing.
    if (left > 0 && skip_data(left) != left) {
        error = true;
        return 0;
    }
    uint8_t raw[kqu_entry_header_size];
    entry_pos = 0;
    if (read_data(raw, kqu_entry_header_size) != kqu_entry_header_size) {
        entry = tkquentry{};
        error = true;
        return 0;
    }
    entry = entry_from_bytes(raw, swap_bytes);
    if ((entry.id != kqu_main_entry && entry.id != kqu_sub_entry) || entry.size < 0) {
        // A corrupt header: make the entry empty so nothing is read or skipped on its say-so.
        entry.size = 0;
        error = true;
        return 0;
    }
    return entry.nr;
}

bool tkqufile::end_of_entry() const {
    return entry_pos >= entry.size;
}

int32_t tkqufile::entry_left() const {
    return std::max<int32_t>(0, entry.size - entry_pos);
}

int32_t tkqufile::entry_data_left() const {
    if (mode != 1) return 0;
    // Computed in 64 bits so that the sums cannot overflow. If an entry claims 1000000 bytes but
    // the file has 5000 and the next byte is at 4900, the result is 100.
    int64_t in_file = int64_t{file_size} - (int64_t{buffer_start} + buffer_index);
    return static_cast<int32_t>(std::clamp<int64_t>(in_file, 0, entry_left()));
}

bool tkqufile::skip_until_entry(uint8_t nr) {
    for (;;) {
        uint8_t got = read_entry();
        if (got == 0 || got == entry_end) return false;
        // A sub entry with the same number is passed over, since sub entries are numbered apart
        // from main ones.
        if (got == nr && entry.id == kqu_main_entry) return true;
    }
}

int32_t tkqufile::read_payload(void* buffer, int32_t n) {
    int32_t got = read_data(buffer, n);
    // Advances by the requested count even when the file ends early, so the entry still runs out
    // and loops on end_of_entry terminate.
    entry_pos += n;
    if (got != n) {
        // The file ends inside the entry: hand back zeros, never stale buffer bytes.
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(n - got));
        error = true;
    }
    return got;
}

void tkqufile::get_data(void* buffer, int32_t n) {
    if (n <= 0) return;
    // A request that does not fit leaves the buffer and the position untouched. The typed readers
    // zero their buffers beforehand, which is why they yield 0 on failure.
    if (n > entry_left()) {
        error = true;
        return;
    }
    read_payload(buffer, n);
}

int32_t tkqufile::get_data_partial(void* buffer, int32_t n) {
    return read_payload(buffer, std::min(std::max(n, 0), entry_left()));
}

template <class T> T tkqufile::get_ordinal() {
    uint8_t raw[sizeof(T)] = {};
    get_data(raw, sizeof(T));
    // Values are stored little-endian; a swapped file holds them the other way round.
    if (swap_bytes) std::reverse(raw, raw + sizeof(T));
    return load_le<T>(raw);
}

template <class T> void tkqufile::put_ordinal(T v) {
    uint8_t raw[sizeof(T)];
    store_le<T>(raw, v);
    if (swap_bytes) std::reverse(raw, raw + sizeof(T));
    put_data(raw, sizeof(T));
}

uint8_t tkqufile::get_byte() {
    uint8_t b = 0;
    get_data(&b, 1);
    return b;
}

uint16_t tkqufile::get_word() {
    return get_ordinal<uint16_t>();
}

int32_t tkqufile::get_longint() {
    return static_cast<int32_t>(get_ordinal<uint32_t>());
}

int64_t tkqufile::get_int64() {
    return static_cast<int64_t>(get_ordinal<uint64_t>());
}

uint32_t tkqufile::get_pointer() {
    return static_cast<uint32_t>(get_longint());
}

double tkqufile::get_real() {
    // The width depends on the target and is not recorded in the file, so reader and writer must
    // run with the same target_info.system or the entry's later values shift by two bytes.
    if (target_info.system == system_x86_64_win64) {
        uint8_t raw[8] = {};
        get_data(raw, 8);
        return std::bit_cast<double>(load_le<uint64_t>(raw));
    }
    uint8_t raw[10] = {};
    get_data(raw, 10);
    return extended_to_double(raw);
}

std::string tkqufile::get_string() {
    if (entry_left() < 1) {
        error = true;
        return {};
    }
    uint8_t len = get_byte();
    // A length byte of 5 with 3 bytes left fails here, before anything is allocated. The length
    // byte itself has been consumed by then.
    if (len > entry_left()) {
        error = true;
        return {};
    }
    std::string s(len, '\0');
    get_data(s.data(), len);
    return s;
}

uint32_t tkqufile::get_small_set() {
    return static_cast<uint32_t>(get_longint());
}

tkqunormalset tkqufile::get_normal_set() {
    tkqunormalset s{};
    get_data(s.data(), 32);
    // A swapped file holds the set as eight 32-bit words in the other byte order, so the byte with
    // elements 0 to 7 is stored at index 3 and moves back to index 0.
    if (swap_bytes)
        for (int i = 0; i < 32; i += 4)
            store_le<uint32_t>(s.data() + i, swap_bytes32(load_le<uint32_t>(s.data() + i)));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Buffered writing

void tkqufile::write_buffer_out() {
    if (buffer_index == 0) return;
    if (!crc_only && file_) {
        try {
            if (file_->write(buffer_.get(), buffer_index) != buffer_index) write_failed = true;
        } catch (const ERunError&) {
            write_failed = true;
        }
    }
    // Advances even when no file exists or the write failed, so entry offsets and sizes come out
    // the same in CRC-only mode.
    buffer_start += buffer_index;
    buffer_index = 0;
}

void tkqufile::write_data(const void* buffer, int32_t n) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        int32_t part = std::min(n, kqu_buffer_size - buffer_index);
        std::memcpy(buffer_.get() + buffer_index, in, static_cast<size_t>(part));
        buffer_index += part;
        in += part;
        n -= part;
        if (buffer_index == kqu_buffer_size) write_buffer_out();
    }
}

void tkqufile::patch_entry_header(const uint8_t* bytes) {
    // The header is still wholly in the buffer. One that straddles two blocks fails this test: at
    // offset 16420 with a block ending at 16424, four bytes are already out and two are still
    // buffered.
    if (entry_offset >= buffer_start) {
        std::memcpy(buffer_.get() + (entry_offset - buffer_start), bytes, kqu_entry_header_size);
        return;
    }
    if (crc_only || !file_) return;
    // The buffer goes out before the seek, so that the tail of a straddling header is in the file
    // when all six bytes are overwritten.
    write_buffer_out();
    try {
        file_->seek(entry_offset, seek_from_beginning);
        if (file_->write(bytes, kqu_entry_header_size) != kqu_entry_header_size)
            write_failed = true;
        file_->seek(0, seek_from_end);
    } catch (const ERunError&) {
        write_failed = true;
    }
}

void tkqufile::new_entry() {
    entry = tkquentry{0, entry_kind, entry_end};
    entry_pos = 0;
    entry_offset = buffer_start + buffer_index;
    entry_buffer_start = buffer_start;
    auto bytes = entry_to_bytes(entry, swap_bytes);
    // Goes through write_data, not put_data, so entry headers enter neither the running checksums
    // nor entry_pos.
    write_data(bytes.data(), kqu_entry_header_size);
}

void tkqufile::write_entry(uint8_t nr) {
    // entry_kind is read again here, so the kind in force when the entry is closed replaces the
    // one in the placeholder.
    entry.id = entry_kind;
    entry.nr = nr;
    entry.size = entry_pos;
    auto bytes = entry_to_bytes(entry, swap_bytes);
    patch_entry_header(bytes.data());
    new_entry();
}

void tkqufile::put_data(const void* buffer, int32_t n) {
    if (n <= 0) return;
    // do_crc governs both sums: with it off, the interface checksum stands still too. The bytes
    // are summed as stored, after any swapping.
    if (do_crc) {
        crc = crc32_update(crc, buffer, n);
        if (do_interface_crc) interface_crc = crc32_update(interface_crc, buffer, n);
    }
    write_data(buffer, n);
    entry_pos += n;
}

void tkqufile::put_byte(uint8_t b) {
    put_data(&b, 1);
}

void tkqufile::put_word(uint16_t w) {
    put_ordinal(w);
}

void tkqufile::put_longint(int32_t l) {
    put_ordinal(static_cast<uint32_t>(l));
}

void tkqufile::put_int64(int64_t value) {
    put_ordinal(static_cast<uint64_t>(value));
}

void tkqufile::put_pointer(uint32_t p) {
    put_longint(static_cast<int32_t>(p));
}

void tkqufile::put_real(double d) {
    if (target_info.system == system_x86_64_win64) {
        uint8_t raw[8];
        store_le<uint64_t>(raw, std::bit_cast<uint64_t>(d));
        put_data(raw, 8);
        return;
    }
    auto raw = double_to_extended(d);
    put_data(raw.data(), 10);
}

void tkqufile::put_string(const std::string& s) {
    // The length must fit its single byte; a text of 300 characters is stored as 255 and the first
    // 255 characters.
    uint8_t len = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
    put_byte(len);
    put_data(s.data(), len);
}

void tkqufile::put_small_set(uint32_t s) {
    put_longint(static_cast<int32_t>(s));
}

void tkqufile::put_normal_set(const tkqunormalset& s) {
    if (!swap_bytes) {
        put_data(s.data(), 32);
        return;
    }
    tkqunormalset swapped;
    for (int i = 0; i < 32; i += 4)
        store_le<uint32_t>(swapped.data() + i, swap_bytes32(load_le<uint32_t>(s.data() + i)));
    put_data(swapped.data(), 32);
}

} // namespace kqc
