#include "services/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
