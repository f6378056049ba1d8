#include "services/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/scratch.h"
#include "pc/machine.h"

namespace {

// The disk's time goes by as the file is found and as its bytes come in.
TEST(DataFileTest, OpeningSeeksAndReadingTransfers) {
  pc::Machine m;
  ScratchDir dir;
  std::ofstream(dir / "song.mod") << std::string(20000, 'M');
  const pc::Time start = m.now();
  FILE* file = Open_Data_File((dir / "song.mod").c_str());
  ASSERT_NE(file, nullptr);
  const pc::Time disk_access = m.config().disk_access;
  EXPECT_EQ(m.now() - start, disk_access);
  std::vector<char> bytes(20001);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), 20000u);
  std::fclose(file);
  EXPECT_EQ(m.now() - start - disk_access, 20000 * pc::kSecond / m.config().disk_bytes_per_second);
}

// The disk charges each sector the program's reads reach, once while the
// reads stay in it, whatever the C library reads ahead into its buffer.
// A model of that, from the bytes each step hands to the program, against
// the time the PC spent after every step.
TEST(DataFileTest, EachSectorTheReadsReachCostsItsTransfer) {
  constexpr long kSector = 512;
  constexpr long kSize = 5 * kSector + 300;
  struct Step {
    int whence;  // -1: no seek before the read
    long offset;
    int getcs;  // bytes read one fgetc at a time, then
    size_t fread_bytes;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"byte by byte to the end", {{-1, 0, kSize + 1, 0}}},
      {"freads across sectors",
       {{-1, 0, 0, 1}, {-1, 0, 0, 511}, {-1, 0, 0, 513}, {-1, 0, 0, 2000}, {-1, 0, 0, 4000}}},
      {"fgetc then fread", {{-1, 0, 3, 700}, {-1, 0, 600, 100}}},
      {"seek into a sector's middle",
       {{SEEK_SET, 1500, 0, 10}, {SEEK_SET, 1100, 1, 0}, {SEEK_CUR, 40, 0, 30}}},
      {"seek back to a sector read before", {{-1, 0, 0, 1200}, {SEEK_SET, 5, 0, 20}}},
      {"seek within the latest sector", {{SEEK_SET, 1030, 0, 10}, {SEEK_SET, 1024, 0, 500}}},
      {"a palette at the end", {{-1, 0, 0, 2}, {SEEK_END, -769, 1, 768}}},
      {"past the end", {{SEEK_END, 10, 0, 50}, {SEEK_SET, kSize - 5, 0, 50}}},
  };
  ScratchDir dir;
  std::string contents;
  for (long i = 0; i < kSize; ++i) contents.push_back(static_cast<char>(i * 7 + i / 256));
  std::ofstream(dir / "data.dat", std::ios::binary) << contents;
  for (const auto& c : cases) {
    pc::Machine m;
    FILE* file = Open_Data_File((dir / "data.dat").c_str());
    ASSERT_NE(file, nullptr) << c.name;
    const pc::Time start = m.now();
    long position = 0;
    long last_sector = -1;
    uint64_t charged = 0;
    const auto hand_over = [&](long first, long count) {
      for (long at = first; at < first + count; ++at) {
        if (at / kSector == last_sector) continue;
        last_sector = at / kSector;
        charged += static_cast<uint64_t>(std::min(kSector, kSize - last_sector * kSector));
      }
    };
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.whence >= 0) {
        ASSERT_EQ(std::fseek(file, step.offset, step.whence), 0) << c.name;
        position = (step.whence == SEEK_SET   ? 0
                    : step.whence == SEEK_CUR ? position
                                              : kSize) +
                   step.offset;
      }
      for (int g = 0; g < step.getcs; ++g) {
        const int byte = std::fgetc(file);
        if (position >= kSize) {
          ASSERT_EQ(byte, EOF) << c.name;
          continue;
        }
        ASSERT_EQ(byte, static_cast<uint8_t>(contents[static_cast<size_t>(position)])) << c.name;
        hand_over(position++, 1);
      }
      std::vector<char> bytes(step.fread_bytes);
      const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
      const long expected = std::clamp(kSize - position, 0L, static_cast<long>(bytes.size()));
      ASSERT_EQ(got, static_cast<size_t>(expected)) << c.name;
      ASSERT_EQ(std::string(bytes.data(), got),
                contents.substr(static_cast<size_t>(std::min(position, kSize)), got))
          << c.name;
      hand_over(position, expected);
      position += expected;
      EXPECT_EQ(m.now() - start, charged * pc::kSecond / m.config().disk_bytes_per_second)
          << c.name << ", after step " << i;
    }
    std::fclose(file);
  }
}

TEST(DataFileTest, OnlyARegularFileOpens) {
  pc::Machine machine;
  ScratchDir dir;
  std::ofstream(dir / "song.mod") << "MOD";
  FILE* file = Open_Data_File((dir / "song.mod").c_str());
  ASSERT_NE(file, nullptr);
  char bytes[4] = {};
  EXPECT_EQ(std::fread(bytes, 1, 4, file), 3u);
  EXPECT_STREQ(bytes, "MOD");
  std::fclose(file);

  ASSERT_EQ(mkfifo((dir / "fifo.pcx").c_str(), 0600), 0);
  // Before, the open of a FIFO with no writer never returned.
  alarm(10);
  const struct {
    std::string path;
    std::string reason;
  } refused[] = {
      {dir / "fifo.pcx", "not a regular file"},
      {dir.path().string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir / "absent.pcx", std::strerror(ENOENT)},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Open_Data_File(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(std::string(Data_File_Error()), c.reason) << c.path;
  }
  alarm(0);
}

// The host points the PC's current directory at the data directory: a
// relative name is taken from there, whatever the process's own directory.
TEST(DataFileTest, ARelativeNameIsTakenFromThePcsCurrentDirectory) {
  ScratchDir dir;
  std::ofstream(dir / "disk.pcx") << "PCX";
  pc::MachineConfig config;
  config.current_directory = dir.path().string();
  pc::Host host;
  pc::Machine machine(host, config);
  ASSERT_EQ(chdir("/"), 0);
  FILE* file = Open_Data_File("disk.pcx");
  ASSERT_NE(file, nullptr) << Data_File_Error();
  std::fclose(file);
  // An absolute name stays as it is.
  file = Open_Data_File((dir / "disk.pcx").c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(Open_Data_File("absent.pcx"), nullptr);
}

}  // namespace
