// Byte streams over host files and memory; outcomes go to `stream_error`, never to exceptions
// (except the run-time errors of failed file block transfers).
#include "infra/cstreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "infra/runerror.h"

namespace kqc {

// Builds typed values on raw byte transfers: the integer and string helpers of TCStream go through
// read_buffer and write_buffer, which call the derived read and write and turn a short count into
// a stream_error code. Files are served through C stdio, memory streams from one block with a size
// and a position. stream_error is one global shared by all streams and reset by many calls, so it
// has to be looked at right after the operation in question. Loading and saving whole files goes
// through with_file, which keeps an earlier failure from being lost at the close.
int32_t stream_error = 0;

namespace {

// Run-time error numbers of the I/O layer.
constexpr int32_t io_file_not_open = 103;
constexpr int32_t io_not_open_for_input = 104;
constexpr int32_t io_not_open_for_output = 105;
constexpr int32_t io_disk_read_error = 100;
constexpr int32_t io_disk_write_error = 101;
constexpr int32_t io_invalid_access_code = 12;

/// The I/O result the run time reports for a host error code.
int32_t io_result_from_errno(int e) {
    // Several host codes fold into one result; codes without a case pass through unchanged, so
    // such a result is a plain errno value.
    switch (e) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case EIO: return io_disk_read_error;
    case ENOSPC: return io_disk_write_error;
    default: return e;
    }
}

/// Runs `transfer` on a file opened with `mode` and closes it; stream_error keeps the first
/// failure, so closing after a failed transfer does not report success. A file that cannot be
/// opened keeps its open error rather than ending the run.
template <typename F> void with_file(const std::string& name, int32_t mode, F transfer) {
    int32_t first_error;
    {
        TCFileStream file(name, mode);
        if (file.is_open()) transfer(file);
        first_error = stream_error;
    }
    // The destructor has just replaced stream_error with the result of the close, or with 103 when
    // the open failed, so the saved code is put back. After a good transfer a failed close stays
    // visible.
    if (first_error != 0) stream_error = first_error;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCStream

void TCStream::set_size(int32_t) {}
int32_t TCStream::read(void*, int32_t) {
    abstract_error();
}
int32_t TCStream::write(const void*, int32_t) {
    abstract_error();
}
int32_t TCStream::seek(int32_t, int32_t) {
    abstract_error();
}

int32_t TCStream::get_position() {
    return seek(0, seek_from_current);
}

void TCStream::set_position(int32_t p) {
    seek(p, seek_from_beginning);
}

// Seeks to the end, takes the position reached there as the size and seeks back, so a derived
// class gets this from its seek alone.
int32_t TCStream::get_size() {
    int32_t p = get_position();
    int32_t end = seek(0, seek_from_end);
    seek(p, seek_from_beginning);
    return end;
}

// A short read, such as 3 of 4 wanted bytes, gives 102 even when the derived read saw no error, as
// at the end of the data.
int32_t TCStream::read_buffer(void* buffer, int32_t count) {
    stream_error = 0;
    int32_t n = read(buffer, count);
    if (n < count) stream_error = 102;
    return n;
}

int32_t TCStream::write_buffer(const void* buffer, int32_t count) {
    stream_error = 0;
    int32_t n = write(buffer, count);
    if (n < count) stream_error = 103;
    return n;
}

uint8_t TCStream::read_byte() {
    uint8_t b = 0;
    read_buffer(&b, 1);
    return b;
}

uint16_t TCStream::read_word() {
    uint8_t b[2] = {};
    read_buffer(b, 2);
    // The low byte comes first whatever the host's byte order: 0x34, 0x12 gives 0x1234. Bytes lost
    // to a short read count as 0, and stream_error is what tells them from real data.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TCStream::read_dword() {
    uint8_t b[4] = {};
    read_buffer(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void TCStream::write_byte(uint8_t b) {
    write_buffer(&b, 1);
}

void TCStream::write_word(uint16_t w) {
    uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    write_buffer(b, 2);
}

void TCStream::write_dword(uint32_t d) {
    uint8_t b[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8),
                    static_cast<uint8_t>(d >> 16), static_cast<uint8_t>(d >> 24)};
    write_buffer(b, 4);
}

std::string TCStream::read_ansistring() {
    int32_t len = static_cast<int32_t>(read_dword());
    std::string s;
    if (stream_error != 0 || len <= 0) return s;
    // Read in pieces: a damaged length must not allocate gigabytes before the data runs out.
    constexpr int32_t piece_max = 0x10000;
    for (int32_t left = len; left > 0;) {
        int32_t piece = std::min(left, piece_max);
        std::size_t old = s.size();
        s.resize(old + static_cast<std::size_t>(piece));
        int32_t got = read_buffer(s.data() + old, piece);
        // Trims the string to what arrived, so a cut-off string returns its leading part with
        // stream_error 102. A length of 70000 is read as 65536 and then 4464 bytes.
        s.resize(old + static_cast<std::size_t>(std::max(got, 0)));
        if (got < piece) break;
        left -= piece;
    }
    return s;
}

void TCStream::write_ansistring(const std::string& text) {
    int32_t len = static_cast<int32_t>(text.size());
    write_dword(static_cast<uint32_t>(len));
    if (stream_error == 0 && len > 0) write_buffer(text.data(), len);
}

int32_t TCStream::copy_from(TCStream& source, int32_t count) {
    stream_error = 0;
    int32_t total = 0;
    char buffer[1024];
    while (count > 0) {
        int32_t n = source.read(buffer, std::min<int32_t>(count, sizeof buffer));
        n = write(buffer, std::max(n, 0));
        // The end of the source also stops the loop here: read gives 0, so write is asked for 0
        // bytes and returns 0. The caller learns of it by comparing the result with count.
        if (n <= 0) break;
        count -= n;
        total += n;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// TCFileStream

TCFileStream::TCFileStream(const std::string& file_name, int32_t mode) : file_name_(file_name) {
    const char* how;
    if (mode == file_mode_create || mode == 0xFFFF) {
        how = "w+b";
        readable_ = writable_ = true;
    } else {
        int32_t access = mode & 3;
        if (access == 3) {
            stream_error = io_invalid_access_code;
            return;
        }
        // Sharing bits (0x40, deny none) mean nothing on this host.
        how = access == file_mode_open_read ? "rb" : "r+b";
        // "r+b" needs an existing file, keeps its content and would allow reads as well, so for
        // write access this flag is what makes read refuse.
        readable_ = access != file_mode_open_write;
        writable_ = access != file_mode_open_read;
    }
    errno = 0;
    file_ = std::fopen(file_name.c_str(), how);
    stream_error = file_ ? 0 : io_result_from_errno(errno == 0 ? ENOENT : errno);
}

// Closing flushes what stdio still buffers, so a write failure may first show here. Both branches
// set stream_error; an earlier outcome must be saved before the stream is destroyed.
TCFileStream::~TCFileStream() {
    if (!file_) {
        stream_error = io_file_not_open;
        return;
    }
    errno = 0;
    stream_error = std::fclose(file_) == 0 ? 0 : io_result_from_errno(errno == 0 ? EIO : errno);
}

void TCFileStream::prepare_transfer(bool writing) {
    // C requires a positioning call between a read and a following write on an update stream, and
    // the reverse; seeking by 0 meets that without moving.
    if ((writing && last_was_read_) || (!writing && last_was_write_))
        std::fseek(file_, 0, SEEK_CUR);
    last_was_write_ = writing;
    last_was_read_ = !writing;
}

int32_t TCFileStream::read(void* buffer, int32_t count) {
    stream_error = 0;
    if (count <= 0) return 0;
    if (!file_) run_error(io_file_not_open);
    if (!readable_) run_error(io_not_open_for_input);
    prepare_transfer(false);
    std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file_);
    // A short count without the error flag is the end of the file and is simply returned. The flag
    // is cleared first, as it would make a later short read look like a disk error.
    if (n < static_cast<std::size_t>(count) && std::ferror(file_)) {
        std::clearerr(file_);
        run_error(io_disk_read_error);
    }
    return static_cast<int32_t>(n);
}

int32_t TCFileStream::write(const void* buffer, int32_t count) {
    stream_error = 0;
    if (count <= 0) return 0;
    if (!file_) run_error(io_file_not_open);
    if (!writable_) run_error(io_not_open_for_output);
    prepare_transfer(true);
    std::size_t n = std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_);
    if (n < static_cast<std::size_t>(count)) {
        std::clearerr(file_);
        run_error(io_disk_write_error);
    }
    return static_cast<int32_t>(n);
}

int32_t TCFileStream::seek(int32_t offset, int32_t origin) {
    if (!file_) {
        stream_error = io_file_not_open;
        return 0;
    }
    errno = 0;
    long target = std::ftell(file_);
    switch (origin) {
    case seek_from_beginning: target = offset; break;
    case seek_from_current: target += offset; break;
    case seek_from_end:
        // The offset counts back from the end and stops at the start: in a 100-byte file 30 gives
        // 70, and 200 gives 0.
        if (std::fseek(file_, 0, SEEK_END) == 0) target = std::max(std::ftell(file_) - offset, 0L);
        break;
    default: break;
    }
    int rc = std::fseek(file_, target, SEEK_SET);
    stream_error = rc == 0 ? 0 : io_result_from_errno(errno == 0 ? EINVAL : errno);
    last_was_read_ = last_was_write_ = false;
    return static_cast<int32_t>(std::ftell(file_));
}

void TCFileStream::set_size(int32_t new_size) {
    if (!file_) {
        stream_error = io_file_not_open;
        return;
    }
    if (!writable_) {
        stream_error = io_not_open_for_output;
        return;
    }
    // The resize goes by file name, past stdio's buffer, so pending bytes must reach the file
    // first; flushed later they could land beyond the new end.
    std::fflush(file_);
    std::error_code ec;
    std::filesystem::resize_file(file_name_, static_cast<std::uintmax_t>(std::max(new_size, 0)),
                                 ec);
    std::fseek(file_, std::max(new_size, 0), SEEK_SET);
    last_was_read_ = last_was_write_ = false;
    stream_error = ec ? io_result_from_errno(ec.value()) : 0;
}

// ---------------------------------------------------------------------------------------------
// TCCustomMemoryStream

void TCCustomMemoryStream::set_pointer(void* memory, int32_t size) {
    // Takes the address without copying and frees nothing. position_ stays as it was and may lie
    // outside the new size.
    memory_ = memory;
    size_ = size;
}

int32_t TCCustomMemoryStream::read(void* buffer, int32_t count) {
    if (size_ <= 0 || position_ >= size_ || position_ < 0 || count <= 0) return 0;
    int32_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, static_cast<const uint8_t*>(memory_) + position_,
                static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int32_t TCCustomMemoryStream::seek(int32_t offset, int32_t origin) {
    int64_t p = position_;
    switch (origin) {
    case seek_from_beginning: p = offset; break;
    case seek_from_current: p += offset; break;
    case seek_from_end: p = int64_t{size_} + offset; break;
    default: break;
    }
    // The position may become negative or pass the data: read then gives 0 bytes. The sum is made
    // in 64 bits, so a large offset is clamped instead of wrapping.
    position_ = static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
    return position_;
}

void TCCustomMemoryStream::save_to_stream(TCStream& destination) {
    if (size_ > 0) destination.write_buffer(memory_, size_);
}

void TCCustomMemoryStream::save_to_file(const std::string& name) {
    with_file(name, file_mode_create, [this](TCStream& file) { save_to_stream(file); });
}

// ---------------------------------------------------------------------------------------------
// TCMemoryStream

TCMemoryStream::~TCMemoryStream() {
    clear();
}

// Leaves memory_ and capacity_ for set_capacity to store. new_capacity comes back rounded up to
// whole 4096-byte steps: 5000 becomes 8192. A null result means failure while new_capacity is
// above 0, and a released block when it is 0.
void* TCMemoryStream::realloc(int32_t& new_capacity) {
    stream_error = 0;
    if (new_capacity < 0) new_capacity = 0;
    if (new_capacity > 0) {
        int64_t rounded = (int64_t{new_capacity} + 4095) / 4096 * 4096;
        if (rounded > INT32_MAX) {
            stream_error = 204;
            return nullptr;
        }
        new_capacity = static_cast<int32_t>(rounded);
    }
    if (new_capacity == capacity_) return memory_;
    if (new_capacity == 0) {
        std::free(memory_);
        return nullptr;
    }
    // std::realloc keeps the first min(size, capacity) bytes; big blocks are remapped, not
    // copied, which keeps growth by exact steps cheap.
    void* p = std::realloc(memory_, static_cast<std::size_t>(new_capacity));
    if (!p) stream_error = 204; // the old block stays valid
    return p;
}

void TCMemoryStream::set_capacity(int32_t n) {
    int32_t c = n;
    void* p = realloc(c);
    if (!p && c > 0) return; // allocation failed: keep the current block
    memory_ = p;
    capacity_ = c;
    // Data beyond a smaller capacity is gone.
    size_ = std::min(size_, capacity_);
}

void TCMemoryStream::set_size(int32_t new_size) {
    int32_t n = std::max(new_size, 0);
    int32_t old_size = size_;
    set_capacity(n);
    if (capacity_ < n) return; // no memory: the size stays
    // Growth must read as zeros, but the block may hold undefined or older bytes there: going from
    // 10 to 50 clears bytes 10 to 49.
    if (n > old_size) std::memset(static_cast<uint8_t*>(memory_) + old_size, 0, n - old_size);
    size_ = n;
    if (position_ > n) position_ = n;
}

// With size 10 and position 15, writing 5 bytes gives end 20: bytes 10 to 14 become zero and the
// size 20. A negative position, an end over INT32_MAX or a failed allocation writes nothing and
// returns 0, which write_buffer reports as 103.
int32_t TCMemoryStream::write(const void* buffer, int32_t count) {
    if (count <= 0 || position_ < 0) return 0;
    int64_t end = int64_t{position_} + count;
    if (end > INT32_MAX) return 0;
    if (end > size_) {
        if (end > capacity_) {
            set_capacity(static_cast<int32_t>(end));
            if (end > capacity_) return 0;
        }
        // A position beyond the data leaves a gap of zero bytes.
        if (position_ > size_)
            std::memset(static_cast<uint8_t*>(memory_) + size_, 0, position_ - size_);
        size_ = static_cast<int32_t>(end);
    }
    std::memcpy(static_cast<uint8_t*>(memory_) + position_, buffer,
                static_cast<std::size_t>(count));
    position_ = static_cast<int32_t>(end);
    return count;
}

// Frees the block and nulls memory_, so the stream can be filled again. Through realloc this also
// sets stream_error to 0, and so does the destructor.
void TCMemoryStream::clear() {
    size_ = 0;
    position_ = 0;
    set_capacity(0);
}

void TCMemoryStream::load_from_stream(TCStream& source) {
    if (&source == this) return;
    source.set_position(0);
    int32_t n = source.get_size();
    set_size(n);
    // Reads straight into the block, so this stream's position_ does not advance. After a failed
    // allocation capacity_ is below n, the read is skipped and stream_error keeps 204.
    if (n > 0 && capacity_ >= n) source.read_buffer(memory_, n);
}

void TCMemoryStream::load_from_file(const std::string& name) {
    with_file(name, file_mode_open_read, [this](TCStream& file) { load_from_stream(file); });
}

} // namespace kqc
