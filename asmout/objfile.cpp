// The buffered object-file writer and reader.
#include "asmout/objfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "infra/cfileutils.h"
#include "infra/runerror.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

/// Removes a partial or empty output, but only a plain file: the name may be a device.
void remove_output_file(const std::string& name) {
    std::error_code ec;
    // The error_code overloads report failure through ec instead of throwing, which matters
    // because the destructor of tobjectwriter comes through here. A file that is already gone is
    // simply skipped.
    if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tobjectwriter

tobjectwriter::tobjectwriter() : write_buffer(std::make_unique<uint8_t[]>(object_buffer_size)) {}

tobjectwriter::~tobjectwriter() {
    // Only reached open when an abort cut the writing short: no half file is left behind.
    if (file_stream) {
        // The stream goes first so that the file is closed before it is deleted; some hosts refuse
        // to remove an open file. A normal close_file has already emptied file_stream, so finished
        // files never reach this branch.
        file_stream.reset();
        remove_output_file(host_file_name(file_name_));
    }
}

bool tobjectwriter::create_file(const std::string& name) {
    file_name_ = name;
    file_stream = std::make_unique<TCFileStream>(host_file_name(name), file_mode_create);
    if (stream_error != 0 || !file_stream->is_open()) {
        // Dropping the stream here also keeps the destructor from deleting a file under this name
        // that this writer never managed to create.
        file_stream.reset();
        emit_message1(msgid::exec_e_cantcreateobjectfile, name);
        return false;
    }
    buffer_fill = 0;
    total_size = 0;
    object_size = 0;
    write_failed_ = false;
    is_open = true;
    return true;
}

void tobjectwriter::flush() {
    if (buffer_fill > 0 && file_stream && !write_failed_) {
        // A host write failure raises a run-time error in the stream; here it only marks the
        // file as failed, so the closing step reports it with the file's name.
        try {
            file_stream->write_buffer(write_buffer.get(), buffer_fill);
            if (stream_error != 0) write_failed_ = true;
        } catch (const ERunError&) {
            write_failed_ = true;
        }
    }
    // The buffer is emptied even when nothing was written, after a failure or without a stream.
    // The loop in write relies on this: it needs fresh room after each flush, or it would never
    // end.
    buffer_fill = 0;
}

bool tobjectwriter::finish_stream(bool remove_empty) {
    flush();
    bool ok = !write_failed_;
    if (file_stream) {
        file_stream.reset();
        // Destroying the stream closes the file, and that can fail too, so stream_error is read
        // once more after it. The flush has to come before, while there is still a stream to take
        // the last bytes.
        if (stream_error != 0) ok = false;
    }
    if (!ok || (remove_empty && total_size == 0)) remove_output_file(host_file_name(file_name_));
    is_open = false;
    total_size = 0;
    object_size = 0;
    return ok;
}

bool tobjectwriter::close_file() {
    return finish_stream(true);
}

void tobjectwriter::write_sym(const std::string&) {}

void tobjectwriter::write(const void* buffer, int32_t length) {
    if (length <= 0) return;
    // Both counters follow what callers hand over, not what reached the disk, so they keep rising
    // after a failed flush. finish_stream uses total_size to tell an empty file from a used one.
    total_size += length;
    object_size += length;
    auto* p = static_cast<const uint8_t*>(buffer);
    // A buffer filled exactly stays until the next write or the close.
    while (length > object_buffer_size - buffer_fill) {
        // With 32760 bytes buffered and 20 to write, room is 8: those 8 fill the buffer, it is
        // flushed, and the other 12 are copied after the loop. With a full buffer room is 0, so
        // the pass only flushes.
        const int32_t room = object_buffer_size - buffer_fill;
        std::memcpy(write_buffer.get() + buffer_fill, p, static_cast<size_t>(room));
        buffer_fill += room;
        p += room;
        length -= room;
        flush();
    }
    std::memcpy(write_buffer.get() + buffer_fill, p, static_cast<size_t>(length));
    buffer_fill += length;
}

void tobjectwriter::write_zeros(int32_t n) {
    static constexpr uint8_t zeros[1024] = {};
    // The limit is the size of the static block; a larger n would make write read past its end.
    if (n > 1024) raise_internal_error(200404081);
    if (n > 0) write(zeros, n);
}

void tobjectwriter::write_array(const tdynamicarray& data) {
    for (pdynamicblock block = data.first_block(); block; block = block->next)
        write(block->data.get(), block->used);
}

// ---------------------------------------------------------------------------------------------
// tobjectreader

tobjectreader::tobjectreader() : read_buffer(std::make_unique<uint8_t[]>(object_buffer_size)) {}

tobjectreader::~tobjectreader() = default;

std::string tobjectreader::file_name() const {
    return file_stream ? file_stream->file_name() : std::string();
}

bool tobjectreader::open_file(const std::string& name) {
    file_stream = std::make_unique<TCFileStream>(host_file_name(name), file_mode_open_read);
    if (stream_error != 0 || !file_stream->is_open()) {
        file_stream.reset();
        emit_comment(level_error, "Can't open object file: " + name);
        return false;
    }
    buffer_pos = 0;
    buffer_fill = 0;
    seek_failed_ = false;
    is_open = true;
    return true;
}

void tobjectreader::close_file() {
    file_stream.reset();
    is_open = false;
    buffer_pos = 0;
    buffer_fill = 0;
}

void tobjectreader::seek(int32_t position) {
    // The stream already stands past the bytes handed out, by whatever was buffered, so the buffer
    // is dropped even when the target lies inside it. This also clears an earlier failed seek when
    // the new position is good.
    buffer_pos = 0;
    buffer_fill = 0;
    seek_failed_ = position < 0 || !file_stream;
    if (seek_failed_) return;
    file_stream->seek(position, seek_from_beginning);
    if (stream_error != 0) seek_failed_ = true;
}

bool tobjectreader::fill_buffer() {
    buffer_pos = 0;
    buffer_fill = 0;
    if (!file_stream || seek_failed_) return false;
    // A directory opened as a file fails only when read; that is a failed read here.
    try {
        // A negative result from the stream counts as no bytes, so buffer_fill stays between 0 and
        // object_buffer_size and the copies in read stay in bounds.
        buffer_fill = std::max(file_stream->read(read_buffer.get(), object_buffer_size), 0);
    } catch (const ERunError&) {
        buffer_fill = 0;
    }
    return buffer_fill > 0;
}

bool tobjectreader::read(void* buffer, int32_t length) {
    if (length < 0) return false;
    // No bytes are needed, so the stream is left alone and only the state of the last seek decides
    // the result.
    if (length == 0) return !seek_failed_;
    if (buffer_fill == 0 && !fill_buffer()) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        // With buffer_pos at 32760 of 32768 and 20 bytes wanted, rest is 8: those are copied, the
        // buffer is refilled and the next pass copies 12. If the file ends in between, the result
        // is false and the caller's buffer holds only the leading bytes.
        const int32_t rest = buffer_fill - buffer_pos;
        if (rest >= length) {
            std::memcpy(p, read_buffer.get() + buffer_pos, static_cast<size_t>(length));
            buffer_pos += length;
            return true;
        }
        std::memcpy(p, read_buffer.get() + buffer_pos, static_cast<size_t>(rest));
        p += rest;
        length -= rest;
        if (!fill_buffer()) return false;
    }
    return true;
}

bool tobjectreader::read_array(tdynamicarray& data, int32_t length) {
    if (length < 0) return false;
    // Other users may have left the array's position anywhere, so it is moved to the end to
    // append. Chunks read before a failure stay in data.
    data.seek(data.size());
    uint8_t chunk[1024];
    while (length > 0) {
        const int32_t n = std::min<int32_t>(length, sizeof chunk);
        if (!read(chunk, n)) return false;
        data.write(chunk, n);
        length -= n;
    }
    return !seek_failed_;
}

bool tobjectreader::read_bytes(std::vector<uint8_t>& out, int64_t length) {
    out.clear();
    if (length < 0) return false;
    constexpr int64_t piece = 65536;
    for (int64_t done = 0; done < length; done += piece) {
        // A length of 150000 arrives as 65536, 65536 and 18928 bytes. The vector grows just before
        // each read, so after a failure it ends with the piece that could not be filled.
        const auto n = static_cast<int32_t>(std::min(piece, length - done));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        if (!read(out.data() + at, n)) return false;
    }
    return true;
}

} // namespace kqc
