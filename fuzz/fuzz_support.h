// Helpers shared by the fuzz targets: a check that stops the run with a
// message, a reader of structured input, and the section split of the
// loading targets.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Unlike assert, never compiled out: a broken property is a finding.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// Reads numbers and strings off the fuzzer's bytes; past the end it gives
// zeros and empty strings, so every input is a valid one.
class input_reader {
public:
    input_reader(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A string of up to 254 bytes, or, after a length byte of 255, of up to
    // 65535 (two more length bytes): long values stay reachable.
    std::string string()
    {
        std::size_t length = byte();
        if (length == 255) length = std::size_t(byte()) << 8 | byte();
        length = std::min(length, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char *>(data_ + std::min(at_, size_)), length);
        at_ += length;
        return s;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The parts of data between the separator lines "\n%%\n"; missing parts are
// empty.  Corpus files of the loading targets are written in this shape.
inline std::vector<std::string> sections(const uint8_t *data, std::size_t size, std::size_t count)
{
    constexpr std::string_view separator = "\n%%\n";
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> parts;
    while (parts.size() + 1 < count) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) break;
        parts.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    parts.emplace_back(rest);
    parts.resize(count);
    return parts;
}

}  // namespace fuzz
