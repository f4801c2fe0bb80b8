// The buffered binary writer and the buffered, seeking reader that every object, archive and
// executable file goes through. The archive classes derive from them, so a member of an
// archive reads and writes like a file of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "infra/cclasses.h"
#include "infra/cstreams.h"

namespace kqc {

/// Bytes both classes move to and from the stream at once.
constexpr int32_t object_buffer_size = 32768;

// Little-endian fields of the binary formats.
inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

/// A buffered writer that creates one file. It is finished by `close_file`; the destructor
/// only frees, and discards a file still open (a write cut short by an abort).
class tobjectwriter : public TObject {
  public:
    tobjectwriter();
    ~tobjectwriter() override;
    tobjectwriter(const tobjectwriter&) = delete;
    tobjectwriter& operator=(const tobjectwriter&) = delete;

    /// Creates the file; one that cannot be created is error 9003 with its name and false.
    virtual bool create_file(const std::string& name);
    /// Writes what is buffered and closes the file; a file that got no byte is deleted. False
    /// when a write or the close failed: the partial file is then removed (the caller reports
    /// it, since only it knows what kind of file it was).
    virtual bool close_file();
    /// Records a symbol the current file defines; nothing here (archives index it).
    virtual void write_sym(const std::string& name);
    /// Appends `length` bytes; the stream sees them only in whole buffers.
    virtual void write(const void* buffer, int32_t length);

    /// n zero bytes; internal error 200404081 above 1024, nothing for n <= 0.
    void write_zeros(int32_t n);
    /// Every block of `data` in order.
    void write_array(const tdynamicarray& data);
    /// The name of the file being written or last closed.
    const std::string& written_file_name() const { return file_name_; }

    bool is_open = false;
    int32_t buffer_fill = 0;
    /// Bytes written since the file was created.
    int32_t total_size = 0;
    /// Bytes written since the file or the current archive member was started.
    int32_t object_size = 0;

  protected:
    /// Writes the buffer to the stream and empties it.
    void flush();
    /// Frees the stream; true when every write and the close succeeded. Removes the file when
    /// it did not, or when `remove_empty` and nothing was written.
    bool finish_stream(bool remove_empty);

    std::unique_ptr<TCFileStream> file_stream;
    std::unique_ptr<uint8_t[]> write_buffer;
    std::string file_name_;
    bool write_failed_ = false;
};

/// A buffered reader with seeking over one file. A failed seek or read never touches memory
/// outside the caller's buffer: it gives false.
class tobjectreader : public TObject {
  public:
    tobjectreader();
    ~tobjectreader() override;
    tobjectreader(const tobjectreader&) = delete;
    tobjectreader& operator=(const tobjectreader&) = delete;

    /// The name to use in messages.
    virtual std::string file_name() const;
    /// Opens the file for reading; one that cannot be opened is the error "Can't open object
    /// file: " + name and false.
    virtual bool open_file(const std::string& name);
    virtual void close_file();
    /// Moves the read position to `position` from the start; the next read fills afresh. A
    /// negative position makes every read fail until the next seek.
    virtual void seek(int32_t position);
    /// Exactly `length` bytes, or false; a length of 0 always succeeds.
    virtual bool read(void* buffer, int32_t length);

    /// As `read`, appending the bytes to `data`.
    bool read_array(tdynamicarray& data, int32_t length);
    /// `length` bytes into `out` (replacing what it held), or false. The bytes arrive in
    /// pieces, so a length a damaged file claims costs no more memory than the file holds.
    bool read_bytes(std::vector<uint8_t>& out, int64_t length);

    bool is_open = false;

  protected:
    /// Up to a buffer of bytes from the stream's position; false when none came.
    bool fill_buffer();

    std::unique_ptr<TCFileStream> file_stream;
    std::unique_ptr<uint8_t[]> read_buffer;
    int32_t buffer_pos = 0;
    int32_t buffer_fill = 0;
    bool seek_failed_ = false;
};

} // namespace kqc
