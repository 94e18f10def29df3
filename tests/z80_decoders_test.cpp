// The Z80 decoders (output/z80/*.asm) run on an emulated Z80 (z80ex): to RAM, and to video
// memory through ports 98h/99h of a V9938 model. Each must give back the exact bytes, and the
// test prints their speed in T-states per output byte (an MSX adds one wait state to every
// opcode fetch; counted here).
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "output/compression.h"
#include "output/z80/decoders_image.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kCode = 0xF000;       // the decoders, with a jump to each
constexpr std::uint16_t kReturn = 0xFFF0;     // a HALT the decoders return to
constexpr std::uint16_t kPacked = 0x0000;     // the compressed data
constexpr std::uint16_t kRamOutput = 0x8000;  // where the RAM decoders write (up to EFFFh)

struct Machine {
  std::array<std::uint8_t, 0x10000> ram{};
  std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x20000, 0);
  // The video processor's port side: the address latch, R#14, the read-ahead byte.
  bool latched = false;
  std::uint8_t latch = 0;
  std::uint8_t r14 = 0;
  std::uint32_t address = 0;
  std::uint8_t readAhead = 0;
  long long tstates = 0;
  long long fetches = 0;  // M1 cycles
  long long lastDataAccess = -1000;
  long long closestDataAccesses = 1 << 30;  // T-states between port 98h accesses, fewest

  void DataAccess() {
    const long long now = tstates + fetches;
    closestDataAccesses = std::min(closestDataAccesses, now - lastDataAccess);
    lastDataAccess = now;
  }
};

Z80EX_BYTE ReadMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, int m1, void* user) {
  auto* m = static_cast<Machine*>(user);
  if (m1) ++m->fetches;
  return m->ram[addr];
}
void WriteMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) {
  static_cast<Machine*>(user)->ram[addr] = value;
}
Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD port, void* user) {
  auto* m = static_cast<Machine*>(user);
  if ((port & 0xFF) != 0x98) return 0xFF;
  m->DataAccess();
  m->latched = false;
  const std::uint8_t value = m->readAhead;
  m->readAhead = m->vram[m->address];
  m->address = (m->address + 1) & 0x1FFFF;
  return value;
}
void WritePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
  auto* m = static_cast<Machine*>(user);
  if ((port & 0xFF) == 0x98) {
    m->DataAccess();
    m->latched = false;
    m->vram[m->address] = value;
    m->address = (m->address + 1) & 0x1FFFF;
  } else if ((port & 0xFF) == 0x99) {
    if (!m->latched) {
      m->latch = value;
      m->latched = true;
      return;
    }
    m->latched = false;
    if (value & 0x80) {
      if ((value & 0x3F) == 14) m->r14 = m->latch & 7;
    } else {
      m->address = static_cast<std::uint32_t>(m->r14) << 14 | (value & 0x3F) << 8 | m->latch;
      if (!(value & 0x40)) {  // a read address: the processor reads ahead
        m->readAhead = m->vram[m->address];
        m->address = (m->address + 1) & 0x1FFFF;
      }
    }
  }
}
Z80EX_BYTE ReadInterrupt(Z80EX_CONTEXT*, void*) { return 0xFF; }

// Runs the decoder at `entry` with HL = the packed data and DE = `destination`.
bool RunDecoder(Machine& m, std::uint16_t entry, const Bytes& packed, std::uint16_t destination) {
  std::copy(std::begin(kZ80Decoders), std::end(kZ80Decoders), m.ram.begin() + kCode);
  std::copy(packed.begin(), packed.end(), m.ram.begin() + kPacked);
  m.ram[kReturn] = 0x76;  // HALT
  Z80EX_CONTEXT* cpu =
      z80ex_create(ReadMemory, &m, WriteMemory, &m, ReadPort, &m, WritePort, &m, ReadInterrupt, &m);
  z80ex_set_reg(cpu, regSP, 0xFFFE);
  m.ram[0xFFFE] = kReturn & 0xFF;
  m.ram[0xFFFF] = kReturn >> 8;
  z80ex_set_reg(cpu, regSP, 0xFFFE);
  z80ex_set_reg(cpu, regPC, entry);
  z80ex_set_reg(cpu, regHL, kPacked);
  z80ex_set_reg(cpu, regDE, destination);
  z80ex_set_reg(cpu, regIFF1, 0);
  long long steps = 0;
  while (z80ex_get_reg(cpu, regPC) != kReturn && steps++ < 200'000'000)
    m.tstates += z80ex_step(cpu);
  const bool returned = z80ex_get_reg(cpu, regPC) == kReturn;
  z80ex_destroy(cpu);
  return returned;
}

struct Decoder {
  Compression format;
  std::uint16_t toRam, toVram;
};
constexpr Decoder kDecoders[] = {
    {Compression::kRle, kCode + 0, kCode + 3},
    {Compression::kPletter, kCode + 6, kCode + 9},
    {Compression::kZx0, kCode + 12, kCode + 15},
};

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 0x30 + rng() % 3);
  return b;
}

// Small inputs that reach every path: runs, far copies (Pletter's long offsets, ZX0's high
// parts above 1), copies from the last offset.
std::vector<std::pair<std::string, Bytes>> Fixtures() {
  std::vector<std::pair<std::string, Bytes>> f;
  f.push_back({"one byte", Bytes{0x42}});
  f.push_back({"zeros", Bytes(3000, 0)});
  Bytes mixed = Random(9000, 4);
  mixed.insert(mixed.end(), mixed.begin() + 100, mixed.begin() + 2100);  // 9000 back
  mixed.insert(mixed.end(), 300, 0xAA);
  f.push_back({"mixed", mixed});
  Bytes random(1500);
  std::mt19937 rng(5);
  for (auto& x : random) x = static_cast<std::uint8_t>(rng());
  f.push_back({"random", random});
  return f;
}

TEST(Z80DecodersTest, DecodeToRamAndToVideoMemory) {
  for (const auto& [name, data] : Fixtures())
    for (const Decoder& d : kDecoders) {
      SCOPED_TRACE(name + " in " + CompressionName(d.format));
      const Bytes packed = Compress(d.format, data);
      {
        Machine m;
        ASSERT_TRUE(RunDecoder(m, d.toRam, packed, kRamOutput));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.ram.begin() + kRamOutput));
        EXPECT_EQ(m.ram[kRamOutput + data.size()], 0);  // nothing written past the end
      }
      {
        Machine m;
        const std::uint16_t at = 0x3F00;  // crosses a 16 KB boundary
        ASSERT_TRUE(RunDecoder(m, d.toVram, packed, at));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.vram.begin() + at));
        EXPECT_EQ(m.vram[at + data.size()], 0);
        EXPECT_EQ(m.vram[at - 1], 0);
      }
    }
}

// The coffee picture's screen files in video memory, and the speeds on them.
TEST(Z80DecodersTest, PicturesDecodeIntoVideoMemory) {
  const std::filesystem::path folder = QUORLIN_COMPRESSION_VECTORS;
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no pictures at " << folder;
  for (const char* mode : {"screen2", "screen5", "screen8", "screen12"}) {
    std::ifstream in(folder / (std::string(mode) + ".raw"), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    for (const Decoder& d : kDecoders) {
      SCOPED_TRACE(std::string(mode) + " in " + CompressionName(d.format));
      const Bytes packed = Compress(d.format, data);
      Machine m;
      ASSERT_TRUE(RunDecoder(m, d.toVram, packed, 0));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), m.vram.begin()));
      EXPECT_GE(m.closestDataAccesses, 29);  // slow enough for every MSX video processor
      const double vramSpeed = double(m.tstates + m.fetches) / data.size();
      double ramSpeed = 0;
      if (data.size() <= 0x7000) {
        Machine r;
        ASSERT_TRUE(RunDecoder(r, d.toRam, packed, kRamOutput));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.ram.begin() + kRamOutput));
        ramSpeed = double(r.tstates + r.fetches) / data.size();
      }
      std::printf(
          "%-9s %-8s %6zu -> %6zu bytes: to VRAM %6.1f T/byte (%.2f s at 3.58 MHz)"
          ", to RAM %5.1f T/byte\n",
          mode, CompressionName(d.format), data.size(), packed.size(), vramSpeed,
          (m.tstates + m.fetches) / 3579545.0, ramSpeed);
    }
  }
}

}  // namespace
}  // namespace quorlin
