/*
 * Writes a text trace of a run while handing each call on to a wrapped presenter, and implements
 * the hash that stands in the trace for raw bytes. Sound gathers in sound_ until the next frame()
 * hashes and empties it; finish() accounts for what is left. Failed writes do not stop the run:
 * check() keeps the first error and finish() reports it. attach() has to come before the first
 * frame(), which reads the machine's VGA, and finish() comes last, since it gives up the file.
 */
#include "host/trace.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

constexpr uint64_t kSmallPrime1 = 0x9E3779B1u;
constexpr uint64_t kSmallPrime2 = 0x85EBCA77u;
constexpr uint64_t kSmallPrime3 = 0xC2B2AE3Du;
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;
constexpr uint64_t kMix1 = 0x165667919E3779F9ull;
constexpr uint64_t kMix2 = 0x9FB21C651E98DF25ull;

// The algorithm's default secret, with seed 0.
constexpr size_t kSecretSize = 192;
constexpr uint8_t kSecret[kSecretSize] = {
    0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7, 0x21, 0xad, 0x1c,
    0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40, 0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f,
    0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5, 0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21,
    0xb8, 0x08, 0x46, 0x74, 0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c,
    0x3c, 0x28, 0x52, 0xbb, 0x91, 0xc3, 0x00, 0xcb, 0x88, 0xd0, 0x65, 0x8b, 0x1b, 0x53, 0x2e, 0xa3,
    0x71, 0x64, 0x48, 0x97, 0xa2, 0x0d, 0xf9, 0x4e, 0x38, 0x19, 0xef, 0x46, 0xa9, 0xde, 0xac, 0xd8,
    0xa8, 0xfa, 0x76, 0x3f, 0xe3, 0x9c, 0x34, 0x3f, 0xf9, 0xdc, 0xbb, 0xc7, 0xc7, 0x0b, 0x4f, 0x1d,
    0x8a, 0x51, 0xe0, 0x4b, 0xcd, 0xb4, 0x59, 0x31, 0xc8, 0x9f, 0x7e, 0xc9, 0xd9, 0x78, 0x73, 0x64,
    0xea, 0xc5, 0xac, 0x83, 0x34, 0xd3, 0xeb, 0xc3, 0xc5, 0x81, 0xa0, 0xff, 0xfa, 0x13, 0x63, 0xeb,
    0x17, 0x0d, 0xdd, 0x51, 0xb7, 0xf0, 0xda, 0x49, 0xd3, 0x16, 0x55, 0x26, 0x29, 0xd4, 0x68, 0x9e,
    0x2b, 0x16, 0xbe, 0x58, 0x7d, 0x47, 0xa1, 0xfc, 0x8f, 0xf8, 0xb8, 0xd1, 0x7a, 0xd0, 0x31, 0xce,
    0x45, 0xcb, 0x3a, 0x8f, 0x95, 0x16, 0x04, 0x28, 0xaf, 0xd7, 0xfb, 0xca, 0xbb, 0x4b, 0x40, 0x7e,
};

constexpr size_t kStripe = 64;
// Each stripe starts 8 bytes further into the secret, so (192 - 64) / 8 = 16 stripes make a block
// of 1024 bytes, the last of them reading the secret from byte 120.
constexpr size_t kStripesPerBlock = (kSecretSize - kStripe) / 8;
constexpr size_t kBlock = kStripe * kStripesPerBlock;

// The hash's words are little-endian, as the machines it runs on.
static_assert(std::endian::native == std::endian::little);

uint64_t read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t rotl(uint64_t v, int bits) {
  return v << bits | v >> (64 - bits);
}

// The 128-bit product's halves xored, from 32-bit pieces: a 128-bit type
// would be a library call in WebAssembly.
uint64_t fold_product(uint64_t a, uint64_t b) {
  const uint64_t low = (a & 0xFFFFFFFF) * (b & 0xFFFFFFFF);
  const uint64_t high_low = (a >> 32) * (b & 0xFFFFFFFF);
  const uint64_t low_high = (a & 0xFFFFFFFF) * (b >> 32);
  // Cannot overflow: the sum is at most (2^32 - 1) + (2^32 - 1) + (2^32 - 1)^2, which is exactly
  // 2^64 - 1.
  const uint64_t cross = (low >> 32) + (high_low & 0xFFFFFFFF) + low_high;
  const uint64_t upper = (high_low >> 32) + (cross >> 32) + (a >> 32) * (b >> 32);
  return (cross << 32 | (low & 0xFFFFFFFF)) ^ upper;
}

uint64_t avalanche(uint64_t h) {
  h = (h ^ h >> 37) * kMix1;
  return h ^ h >> 32;
}

uint64_t avalanche64(uint64_t h) {
  h = (h ^ h >> 33) * kPrime2;
  h = (h ^ h >> 29) * kPrime3;
  return h ^ h >> 32;
}

uint64_t mix16(const uint8_t* p, const uint8_t* secret) {
  return fold_product(read64(p) ^ read64(secret), read64(p + 8) ^ read64(secret + 8));
}

uint64_t hash_short(const uint8_t* p, size_t size) {
  const uint8_t* s = kSecret;
  if (size > 8) {
    // The two 8-byte reads overlap below 16 bytes: for size 9 they cover bytes 0 to 7 and 1 to 8.
    const uint64_t low = read64(p) ^ (read64(s + 24) ^ read64(s + 32));
    const uint64_t high = read64(p + size - 8) ^ (read64(s + 40) ^ read64(s + 48));
    // The size goes in because the overlap hides it: 9 and 10 zero bytes give the same low and
    // high.
    return avalanche(size + __builtin_bswap64(low) + high + fold_product(low, high));
  }
  if (size >= 4) {
    uint64_t h = (read32(p + size - 4) + (read32(p) << 32)) ^ (read64(s + 8) ^ read64(s + 16));
    h ^= rotl(h, 49) ^ rotl(h, 24);
    h *= kMix2;
    h ^= (h >> 35) + size;
    h *= kMix2;
    return h ^ h >> 28;
  }
  if (size > 0) {
    // First, middle and last byte with the size, which together cover inputs of 1 to 3 bytes: 0x61
    // 0x62 packs to 0x62610262.
    const uint64_t bytes = static_cast<uint64_t>(p[0]) << 16 |
                           static_cast<uint64_t>(p[size >> 1]) << 24 | p[size - 1] |
                           static_cast<uint64_t>(size) << 8;
    return avalanche64(bytes ^ (read32(s) ^ read32(s + 4)));
  }
  // Empty input reads nothing through p, so its hash depends on the secret alone.
  return avalanche64(read64(s + 56) ^ read64(s + 64));
}

uint64_t hash_medium(const uint8_t* p, size_t size) {
  const uint8_t* s = kSecret;
  uint64_t acc = size * kPrime1;
  if (size <= 128) {
    // Pairs of 16 bytes from both ends inwards, as many as the input holds.
    for (size_t i = 0; i < 4 && (i == 0 || size > 32 * i); ++i) {
      // The two ends may overlap in the middle: size 100 takes four rounds, the last reading from
      // bytes 48 and 36, while size 96 stops after three, having covered every byte once.
      acc += mix16(p + 16 * i, s + 32 * i) + mix16(p + size - 16 * (i + 1), s + 32 * i + 16);
    }
    return avalanche(acc);
  }
  for (size_t i = 0; i < 8; ++i) acc += mix16(p + 16 * i, s + 16 * i);
  acc = avalanche(acc);
  // Whole 16-byte pieces past byte 127, then the last 16 bytes, overlapping if need be: size 200
  // runs i from 8 to 11, and the last piece starts at 184.
  for (size_t i = 8; i < size / 16; ++i) acc += mix16(p + 16 * i, s + 16 * (i - 8) + 3);
  return avalanche(acc + mix16(p + size - 16, s + 136 - 17));
}

// The long inputs' eight accumulators, two to a vector, so that a frame's
// pixels go 16 bytes a step through the vector unit.
using Lanes = uint64_t __attribute__((vector_size(16)));

Lanes load(const uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each lane's low 32 bits times its high 32 bits: the vector units multiply
// 32 by 32 bits into 64, which the compilers do not see in the plain form.
Lanes multiply_halves(Lanes v) {
#if defined(__wasm_simd128__)
  const auto w = reinterpret_cast<v128_t>(v);
  return reinterpret_cast<Lanes>(wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(w, w, 0, 2, 0, 2),
                                                             wasm_i32x4_shuffle(w, w, 1, 3, 1, 3)));
#elif defined(__SSE2__)
  // The intrinsic multiplies only the low 32 bits of each lane, so the shift brings the high
  // halves down there.
  const auto w = reinterpret_cast<__m128i>(v);
  return reinterpret_cast<Lanes>(_mm_mul_epu32(w, _mm_srli_epi64(w, 32)));
#else
  return (v & 0xFFFFFFFF) * (v >> 32);
#endif
}

void accumulate(Lanes (&acc)[4], const uint8_t* p, const uint8_t* secret) {
  for (size_t i = 0; i < 4; ++i) {
    const Lanes data = load(p + 16 * i);
    // The input is added beside its product, each word to the neighbouring lane, so that a zero
    // product does not wipe it out.
    acc[i] +=
        __builtin_shufflevector(data, data, 1, 0) + multiply_halves(data ^ load(secret + 16 * i));
  }
}

uint64_t hash_long(const uint8_t* p, size_t size) {
  Lanes acc[4] = {{kSmallPrime3, kPrime1},
                  {kPrime2, kPrime3},
                  {kPrime4, kSmallPrime2},
                  {kPrime5, kSmallPrime1}};
  // size - 1 leaves at least one byte for the final stripe: 1024 bytes give no full block and 15
  // stripes, then the stripe from byte 960; 64000 bytes give 62 blocks and 7 stripes, then the one
  // from 63936.
  const size_t blocks = (size - 1) / kBlock;
  for (size_t n = 0; n < blocks; ++n) {
    for (size_t k = 0; k < kStripesPerBlock; ++k) {
      accumulate(acc, p + n * kBlock + k * kStripe, kSecret + 8 * k);
    }
    for (size_t i = 0; i < 4; ++i) {
      // Sums alone would not tell blocks apart by order, as each reuses the same secret offsets;
      // this scramble between them does.
      acc[i] =
          (acc[i] ^ acc[i] >> 47 ^ load(kSecret + kSecretSize - kStripe + 16 * i)) * kSmallPrime1;
    }
  }
  const size_t stripes = (size - 1 - blocks * kBlock) / kStripe;
  for (size_t k = 0; k < stripes; ++k) {
    accumulate(acc, p + blocks * kBlock + k * kStripe, kSecret + 8 * k);
  }
  // Ends on the last input byte, so it may overlap stripes already added. Secret offset 121 is no
  // multiple of 8, so no earlier stripe used it.
  accumulate(acc, p + size - kStripe, kSecret + kSecretSize - kStripe - 7);
  uint64_t h = size * kPrime1;
  for (size_t i = 0; i < 4; ++i) {
    h += fold_product(acc[i][0] ^ read64(kSecret + 11 + 16 * i),
                      acc[i][1] ^ read64(kSecret + 19 + 16 * i));
  }
  return avalanche(h);
}

// " " and the hash in 16 hexadecimal digits.
char* put_hash(char* at, uint64_t hash) {
  *at++ = ' ';
  for (int i = 15; i >= 0; --i, hash >>= 4) at[i] = "0123456789abcdef"[hash & 15];
  return at + 16;
}

// "F", five numbers of up to 20 characters, three hashes, the sound's size.
constexpr size_t kFrameLineSize = 1 + 6 * 21 + 3 * 17 + 1;

}  // namespace

// The limits are preconditions of the routines: hash_medium reads 16 bytes from either end and
// hash_long 64 back from the end, without checking for shorter input.
uint64_t xxh3(const uint8_t* data, size_t size) {
  if (size <= 16) return hash_short(data, size);
  if (size <= 240) return hash_medium(data, size);
  return hash_long(data, size);
}

// The presenter shown is owned from the call on, so when the file cannot be opened it is destroyed
// too.
std::unique_ptr<TracePresenter> TracePresenter::open(std::unique_ptr<Presenter> shown,
                                                     const std::string& path, std::string& error) {
  File file(std::fopen(path.c_str(), "w"));
  if (!file) {
    error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<TracePresenter>(
      new TracePresenter(std::move(shown), std::move(file), path));
}

void TracePresenter::attach(pc::Machine& machine) {
  machine_ = &machine;
  shown_->attach(machine);
}

void TracePresenter::frame(const pc::Frame& frame) {
  // The start address this frame was scanned from was latched at the
  // retrace before it; the line compare is read as it stands. The line is
  // put together here, not by printf, which took a tenth of the trace's own
  // time in WebAssembly.
  const pc::Vga& vga = machine_->vga();
  char line[kFrameLineSize];
  char* at = line;
  *at++ = 'F';
  for (const int64_t field :
       {static_cast<int64_t>(frame.number), static_cast<int64_t>(frame.time),
        static_cast<int64_t>(frame.text ? 1 : 0), static_cast<int64_t>(vga.latched_start()),
        static_cast<int64_t>(vga.line_compare())}) {
    *at++ = ' ';
    at = std::to_chars(at, line + sizeof line, field).ptr;
  }
  at = put_hash(at, xxh3(frame.pixels.data(), frame.pixels.size()));
  at = put_hash(at, xxh3(frame.dac.data(), frame.dac.size()));
  *at++ = ' ';
  at = std::to_chars(at, line + sizeof line, sound_.size()).ptr;
  at = put_hash(at, xxh3(sound_.data(), sound_.size()));
  *at++ = '\n';
  const auto size = static_cast<size_t>(at - line);
  check(std::fwrite(line, 1, size, file_.get()) == size ? 0 : -1);
  sound_.clear();
  shown_->frame(frame);
}

void TracePresenter::audio(const pc::AudioBlock& block) {
  sound_.insert(sound_.end(), block.data.begin(), block.data.end());
  shown_->audio(block);
}

void TracePresenter::check(int written) {
  // errno may be 0 after a failure; EIO then stands in, since 0 in write_error_ means none.
  if (written < 0 && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
}

// Escaping keeps each call on one line, and doubling the backslash keeps a literal \n apart from a
// real newline. A tab becomes \x09; bytes from 0x80 up pass unchanged.
void TracePresenter::console(std::string_view text) {
  check(std::fputs("C ", file_.get()));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      std::fputs("\\\\", file_.get());
    } else if (byte == '\n') {
      std::fputs("\\n", file_.get());
    } else if (byte < 0x20 || byte == 0x7F) {
      std::fprintf(file_.get(), "\\x%02X", byte);
    } else {
      std::fputc(byte, file_.get());
    }
  }
  check(std::fputc('\n', file_.get()));
  shown_->console(text);
}

int TracePresenter::finish(int status) {
  // Runs first because its status goes on the S line.
  const int shown = shown_->finish(status);
  check(std::fprintf(file_.get(), "A %zu %016" PRIx64 "\nS %d\n", sound_.size(),
                     xxh3(sound_.data(), sound_.size()), shown));
  // The stream's error flag stays set, so this also catches the character writes console() left
  // unchecked.
  check(std::fflush(file_.get()) == 0 && !std::ferror(file_.get()) ? 0 : -1);
  // release() hands over the pointer, so file_ does not close it again.
  if (std::fclose(file_.release()) != 0) check(-1);
  if (write_error_ == 0) return shown;
  std::fprintf(stderr, "tavimor: cannot write the trace %s: %s\n", path_.c_str(),
               std::strerror(write_error_));
  // A failing status of the presenter shown wins over the trace's own.
  return shown == 0 ? kOutputFailed : shown;
}

}  // namespace host
