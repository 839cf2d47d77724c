// Writes an LZMA stream symbol by symbol, including symbols that no real encoder would choose.
// It knows only what the tests need: lc = lp = pb = 0, literals that come before any match, and
// match lengths of 2 to 9.
#pragma once

#include <bit>
#include <map>
#include <string>

#include "tests/support.h"

class stream_writer {
 public:
  stream_writer& literals(const std::string& text) {
    for (uint8_t byte : text) {
      bit("is_match", state_, 0);
      tree("literal", 8, byte);
    }
    return *this;
  }

  // Only distances of 1 to 4 and from 129 up. Those between have a model of their own.
  stream_writer& match(uint64_t distance, uint32_t length) {
    bit("is_match", state_, 1);
    bit("is_repeat", state_, 0);
    bit("length_choice", 0, 0);
    tree("length", 3, length - 2);

    const uint32_t field = distance - 1;
    const int low_bits = field < 4 ? 0 : std::bit_width(field) - 2;
    tree("slot" + std::to_string(std::min(length, 5u)), 6, 2 * low_bits + (field >> low_bits));
    for (int i = low_bits - 1; i >= 4; --i) {
      range_ /= 2;
      add((field >> i & 1) * range_);
    }
    for (uint32_t i = 0, node = 1; low_bits > 0 && i < 4; ++i) {
      bit("align", node, field >> i & 1);
      node = 2 * node + (field >> i & 1);
    }
    state_ = state_ < 7 ? 7 : 10;
    return *this;
  }

  stream_writer& end_marker() { return match(1ull << 32, 2); }

  // One byte (short) or two (long) from the latest distance.
  stream_writer& repeat(bool is_long) {
    bit("is_match", state_, 1);
    bit("is_repeat", state_, 1);
    bit("is_older_distance", state_, 0);
    bit("is_long", state_, is_long);
    if (is_long) {
      bit("repeat_length_choice", 0, 0);
      tree("repeat_length", 3, 0);
    }
    state_ = state_ >= 7 ? 11 : is_long ? 8 : 9;
    return *this;
  }

  // Whether the last byte is needed only by the decoder's final test, and by no symbol.
  bool last_byte_only_closes() const { return shifted_; }

  // The header, which gives a dictionary of 4 KiB, and exactly the bytes that a decoder takes.
  byte_vector payload(uint64_t unpacked_size) const {
    byte_vector bytes = with_size(with_byte(byte_vector(13), 2, 0x10), unpacked_size);
    bytes.insert(bytes.end(), low_.begin(), low_.end());
    return bytes;
  }

 private:
  void tree(const std::string& model, int bits, uint32_t value) {
    for (int i = bits - 1; i >= 0; --i) {
      bit(model, (value | 1 << bits) >> (i + 1), value >> i & 1);
    }
  }

  void bit(const std::string& model, uint32_t index, bool value) {
    uint32_t& chance = cells_.try_emplace({model, index}, 1024).first->second;
    const uint32_t bound = (range_ >> 11) * chance;
    range_ = value ? range_ - bound : bound;
    chance = value ? chance - (chance >> 5) : chance + ((2048 - chance) >> 5);
    add(value ? bound : 0);
  }

  // The stream is one long big-endian number, the low end of the interval.
  void add(uint64_t carry) {
    for (auto byte = low_.rbegin(); carry != 0; ++byte, carry >>= 8) {
      carry += *byte;
      *byte = carry;
    }
    shifted_ = range_ < 1 << 24;
    if (shifted_) {
      range_ <<= 8;
      low_.push_back(0);
    }
  }

  std::map<std::pair<std::string, uint32_t>, uint32_t> cells_;
  byte_vector low_ = byte_vector(5);
  uint32_t range_ = UINT32_MAX;
  uint32_t state_ = 0;
  bool shifted_ = false;
};
