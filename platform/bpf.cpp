/*
 * Runs a subset of classic BPF over one frame and returns how many bytes to accept, 0 meaning
 * drop. Only the accumulator is kept; any instruction outside the subset, any load past the frame
 * end, and running off the program's end all yield 0.
 */
#include "platform/bpf.h"

namespace lc {

namespace {
// Instruction classes and fields of the classic encoding.
constexpr uint16_t kLd = 0x00, kAlu = 0x04, kJmp = 0x05, kRet = 0x06, kMisc = 0x07;
constexpr uint16_t kW = 0x00, kH = 0x08, kB = 0x10;
constexpr uint16_t kAbs = 0x20, kImm = 0x00;
constexpr uint16_t kJa = 0x00, kJeq = 0x10, kJgt = 0x20, kJge = 0x30, kJset = 0x40;
constexpr uint16_t kK = 0x00, kA = 0x10;
constexpr uint16_t kAnd = 0x50;
}  // namespace

uint32_t runBpf(const BpfInstruction* program, size_t count, const uint8_t* frame, size_t length) {
  uint32_t a = 0;
  size_t pc = 0;
  while (pc < count) {
    const BpfInstruction& in = program[pc++];
    const uint16_t cls = in.code & 0x07;
    switch (cls) {
      case kLd: {
        const uint16_t size = in.code & 0x18;
        const uint16_t mode = in.code & 0xE0;
        if (mode == kImm) {
          a = in.k;
          break;
        }
        if (mode != kAbs) return 0;
        const size_t width = size == kW ? 4 : size == kH ? 2 : size == kB ? 1 : 0;
        // k is checked against length before length - k is taken, so neither the subtraction nor k
        // + width can wrap: length 14, k 12, half word leaves 2, which fits.
        if (width == 0 || in.k > length || length - in.k < width) return 0;
        a = 0;
        // Bytes are assembled most significant first, so bytes 0x88, 0x7B load as 0x887B.
        for (size_t i = 0; i < width; ++i) a = (a << 8) | frame[in.k + i];
        break;
      }
      case kAlu:
        if ((in.code & 0xF0) == kAnd && (in.code & 0x08) == 0) {
          a &= in.k;
          break;
        }
        return 0;
      case kJmp: {
        const uint16_t op = in.code & 0xF0;
        if (op == kJa) {
          pc += in.k;
          break;
        }
        if ((in.code & 0x08) != 0) return 0;  // jumps on X are outside the subset
        bool taken;
        switch (op) {
          case kJeq:
            taken = a == in.k;
            break;
          case kJgt:
            taken = a > in.k;
            break;
          case kJge:
            taken = a >= in.k;
            break;
          case kJset:
            taken = (a & in.k) != 0;
            break;
          default:
            return 0;
        }
        // pc already points past this instruction, so offsets count from the next one: jt 0, jf 1
        // at pc 1 goes on at 2 or 3.
        pc += taken ? in.jt : in.jf;
        break;
      }
      case kRet: {
        const uint16_t src = in.code & 0x18;
        const uint32_t n = src == kK ? in.k : src == kA ? a : 0;
        // Clamped to the frame length, so a return of 0xFFFFFFFF accepts the whole frame.
        return n < length ? n : static_cast<uint32_t>(length);
      }
      case kMisc:
      default:
        return 0;
    }
  }
  return 0;  // ran off the end
}

}  // namespace lc
