#include "services/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "services/pc_services.h"

namespace {

const char* LastError = "";

// The file's reads come from the disk through the DOS file services, and
// take their time. The disk delivers whole sectors: each one the reads
// reach costs its transfer once while the reads stay in it. The stream is
// unbuffered, so the reads are the program's own, as it asks for them,
// whatever buffering one C library or another would add; the sectors of
// the latest block read are kept here instead, so that a byte read costs
// no system call.
constexpr off64_t SECTOR_BYTES = 512;
constexpr off64_t BLOCK_BYTES = 16384;

struct Disk_File {
  int Fd;
  off64_t Size;
  off64_t Position = 0;
  off64_t Last_Sector = -1;
  off64_t Block_Start = 0;
  ssize_t Block_Length = 0;
  char Block[BLOCK_BYTES] = {};
};

ssize_t Read_From_Disk(void* Cookie, char* Buffer, size_t Size) {
  Disk_File& File = *static_cast<Disk_File*>(Cookie);
  if (File.Position < File.Block_Start || File.Position >= File.Block_Start + File.Block_Length) {
    File.Block_Start = File.Position - File.Position % BLOCK_BYTES;
    File.Block_Length = pread64(File.Fd, File.Block, BLOCK_BYTES, File.Block_Start);
    if (File.Block_Length < 0) {
      File.Block_Length = 0;
      return -1;
    }
    if (File.Position >= File.Block_Start + File.Block_Length) return 0;
  }
  const off64_t Offset = File.Position - File.Block_Start;
  const auto Got = static_cast<ssize_t>(
      std::min(static_cast<off64_t>(Size), static_cast<off64_t>(File.Block_Length) - Offset));
  std::memcpy(Buffer, File.Block + Offset, static_cast<size_t>(Got));
  for (off64_t Sector = File.Position / SECTOR_BYTES;
       Sector <= (File.Position + Got - 1) / SECTOR_BYTES; ++Sector) {
    if (Sector == File.Last_Sector) continue;
    const off64_t Start = Sector * SECTOR_BYTES;
    DOS_Disk_Transfer(static_cast<uint64_t>(std::min(SECTOR_BYTES, File.Size - Start)));
    File.Last_Sector = Sector;
  }
  File.Position += Got;
  return Got;
}

int Seek_On_Disk(void* Cookie, off64_t* Offset, int Whence) {
  Disk_File& File = *static_cast<Disk_File*>(Cookie);
  const off64_t From = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? File.Position : File.Size;
  if (From + *Offset < 0) return -1;
  File.Position = From + *Offset;
  *Offset = File.Position;
  return 0;
}

int Close_On_Disk(void* Cookie) {
  Disk_File* File = static_cast<Disk_File*>(Cookie);
  const int Status = close(File->Fd);
  delete File;
  return Status;
}

FILE* Refuse(int Fd, const char* Reason) {
  if (Fd >= 0) close(Fd);
  LastError = Reason;
  return nullptr;
}

}  // namespace

FILE* Open_Data_File(const char* FileName) {
  // Without O_NONBLOCK the open itself waits for a FIFO's writer.
  const int Fd = DOS_Open(FileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return Refuse(Fd, std::strerror(errno));
  struct stat Info {};
  if (fstat(Fd, &Info) != 0) return Refuse(Fd, std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) return Refuse(Fd, "not a regular file");
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  auto* Disk = new Disk_File{Fd, Info.st_size};
  FILE* File = fopencookie(Disk, "rb", {Read_From_Disk, nullptr, Seek_On_Disk, Close_On_Disk});
  if (File == nullptr) {
    delete Disk;
    return Refuse(Fd, std::strerror(errno));
  }
  std::setvbuf(File, nullptr, _IONBF, 0);
  DOS_Disk_Access();
  return File;
}

const char* Data_File_Error() {
  return LastError;
}
