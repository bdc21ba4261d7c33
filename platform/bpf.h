// A classic BPF interpreter for the subset a frame filter uses: absolute
// loads, jumps on constants, returns. The emulated driver runs the filter
// program the program installs, as the kernel would, so that what reaches an
// emulated ring is what the real filter lets through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lc {

struct BpfInstruction {
  uint16_t code;
  uint8_t jt;
  uint8_t jf;
  uint32_t k;
};
static_assert(sizeof(BpfInstruction) == 8);

// Runs `count` instructions over the frame. Returns the number of bytes to
// accept (0: drop). A program that loads past the frame, jumps out of range
// or uses an instruction outside the subset drops the frame.
uint32_t runBpf(const BpfInstruction* program, size_t count, const uint8_t* frame, size_t length);

}  // namespace lc
