// Byte streams over host files and memory. They raise nothing: every transfer leaves its outcome
// in `stream_error`, which callers test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "infra/cclasses.h"

namespace kqc {

/// Outcome of the last stream operation: 0 success, 102 short read, 103 short write, 204 no
/// memory, else the host I/O result of the last file-stream open, close, seek or size change.
extern int32_t stream_error;

/// Seek origins.
constexpr int32_t seek_from_beginning = 0;
constexpr int32_t seek_from_current = 1;
constexpr int32_t seek_from_end = 2;

/// File mode of `TCFileStream`: create the file, or truncate an existing one, for writing.
constexpr int32_t file_mode_create = -1;
/// Host file modes for opening an existing file.
constexpr int32_t file_mode_open_read = 0;
constexpr int32_t file_mode_open_write = 1;
constexpr int32_t file_mode_open_read_write = 2;

/// An empty class kept for the stream family; nothing derives from it.
class TCComponent : public TObject {};

/// Abstract stream: subclasses provide read, write and seek (run-time error 211 otherwise).
class TCStream : public TObject {
  public:
    /// Does nothing here.
    virtual void set_size(int32_t new_size);
    /// Copies up to `count` bytes into `buffer`; the result is the number copied.
    virtual int32_t read(void* buffer, int32_t count);
    /// Copies up to `count` bytes from `buffer`; the result is the number written.
    virtual int32_t write(const void* buffer, int32_t count);
    /// Moves to `offset` from `origin` (seek_from_*); the result is the new position.
    virtual int32_t seek(int32_t offset, int32_t origin);

    int32_t get_position();
    void set_position(int32_t p);
    /// The end position; the position is kept.
    int32_t get_size();

    /// `read` with stream_error := 0, or 102 when fewer bytes came.
    int32_t read_buffer(void* buffer, int32_t count);
    /// `write` with stream_error := 0, or 103 when fewer bytes went.
    int32_t write_buffer(const void* buffer, int32_t count);

    /// Little-endian values through `read_buffer` / `write_buffer` (0 where a read ran short).
    uint8_t read_byte();
    uint16_t read_word();
    uint32_t read_dword();
    void write_byte(uint8_t b);
    void write_word(uint16_t w);
    void write_dword(uint32_t d);

    /// A 4-byte length, then that many characters (nothing more for a length <= 0).
    std::string read_ansistring();
    void write_ansistring(const std::string& text);

    /// Moves `count` bytes from `source` in pieces of at most 1,024 bytes, stopping when nothing
    /// was written; the result is the total written.
    int32_t copy_from(TCStream& source, int32_t count);
};

/// A stream over a host file. The object exists also when the open failed (stream_error tells).
class TCFileStream : public TCStream {
  public:
    /// `mode` file_mode_create creates or truncates the file; any other mode opens an existing
    /// file with that access (file_mode_open_*).
    TCFileStream(const std::string& file_name, int32_t mode);
    /// Closes the file; stream_error := the result.
    ~TCFileStream() override;
    TCFileStream(const TCFileStream&) = delete;
    TCFileStream& operator=(const TCFileStream&) = delete;

    const std::string& file_name() const { return file_name_; }
    bool is_open() const { return file_ != nullptr; }

    /// Seeks to n and truncates the file there.
    void set_size(int32_t new_size) override;
    /// Block transfers; a host I/O failure raises ERunError with the run-time error number.
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    /// From the end, the offset counts backwards (a negative result becomes 0).
    int32_t seek(int32_t offset, int32_t origin) override;

  private:
    void prepare_transfer(bool writing);

    std::string file_name_;
    std::FILE* file_ = nullptr;
    bool readable_ = false;
    bool writable_ = false;
    // stdio needs a positioning call between a write and a following read and vice versa
    bool last_was_write_ = false;
    bool last_was_read_ = false;
};

/// A stream over a block of memory that someone else holds.
class TCCustomMemoryStream : public TCStream {
  public:
    void* memory() const { return memory_; }
    int32_t size() const { return size_; }
    int32_t position() const { return position_; }

    /// Reads from `memory` (the first `size` bytes).
    void set_pointer(void* memory, int32_t size);
    int32_t read(void* buffer, int32_t count) override;
    /// From the end, the offset is added to the size.
    int32_t seek(int32_t offset, int32_t origin) override;
    /// Writes all bytes to `destination`.
    void save_to_stream(TCStream& destination);
    /// Writes all bytes to a new file.
    void save_to_file(const std::string& name);

  protected:
    void* memory_ = nullptr;
    int32_t size_ = 0;
    int32_t position_ = 0;
};

/// A growable memory stream that owns its memory (allocated in 4,096-byte steps).
class TCMemoryStream : public TCCustomMemoryStream {
  public:
    TCMemoryStream() = default;
    ~TCMemoryStream() override;
    TCMemoryStream(const TCMemoryStream&) = delete;
    TCMemoryStream& operator=(const TCMemoryStream&) = delete;

    int32_t capacity() const { return capacity_; }

    /// Capacity n rounded up to 4,096 (the size is kept when it fits); when memory runs out,
    /// stream_error is 204 and the current block stays.
    void set_capacity(int32_t n);
    /// Capacity and size n; a position beyond n is pulled back to n.
    void set_size(int32_t new_size) override;
    int32_t write(const void* buffer, int32_t count) override;
    /// Size, position and capacity 0.
    void clear();
    /// Replaces the content by the whole of `source`.
    void load_from_stream(TCStream& source);
    void load_from_file(const std::string& name);

  protected:
    /// Memory for `new_capacity` (rounded up to 4,096) bytes holding the current data: the
    /// current block when the capacity stays, nil for 0, nil with stream_error 204 when the
    /// allocation fails (the current block is then still valid). The caller stores the result.
    virtual void* realloc(int32_t& new_capacity);

  private:
    int32_t capacity_ = 0;
};

} // namespace kqc
