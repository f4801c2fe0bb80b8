// An input file read from a string in memory whatever its name, for tests and fuzzers that feed
// the scanner source text without touching the disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "infra/finput.h"

namespace kqc {

/// Reads `text`, which must outlive the file.
class tmemoryinputfile : public tinputfile {
  public:
    tmemoryinputfile(const std::string& file_name, const std::string& text)
        : tinputfile(file_name), text_(text) {}

  protected:
    bool open_file(const std::string&) override {
        position_ = 0;
        return true;
    }
    bool seek_file(int32_t position) override {
        position_ = std::min(static_cast<std::size_t>(position), text_.size());
        return true;
    }
    int32_t read_file(char* buf, int32_t count) override {
        const std::size_t n = std::min(static_cast<std::size_t>(count), text_.size() - position_);
        std::memcpy(buf, text_.data() + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    bool at_end_of_file() override { return position_ >= text_.size(); }
    bool close_file() override { return true; }
    void read_file_time() override { cached_file_time = 0; }

  private:
    const std::string& text_;
    std::size_t position_ = 0;
};

} // namespace kqc
