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
// reach costs its transfer once while the reads stay in it. A read from
// the stream never goes past the end of the sector it starts in, so that
// what the C library's buffer holds is always part of the latest sector
// charged, and whatever it reads ahead into its buffer lies in a sector the
// program has reached: the time follows the program's own reads under any
// C library. The sectors of the latest block read are kept here, so that a
// sector read costs no system call.
constexpr off64_t SECTOR_BYTES = 512;
constexpr off64_t BLOCK_BYTES = 16384;

// The stream's buffer holds one sector. glibc uses the whole of it, and
// seeks by whole buffers, which are then whole sectors; musl keeps 8 bytes of
// it for ungetc.
#ifdef __GLIBC__
constexpr size_t UNGET_BYTES = 0;
#else
constexpr size_t UNGET_BYTES = 8;
#endif

struct Disk_File {
  int Fd;
  off64_t Size;
  off64_t Position = 0;
  off64_t Last_Sector = -1;
  off64_t Block_Start = 0;
  ssize_t Block_Length = 0;
  char Block[BLOCK_BYTES] = {};
  char Stream_Buffer[SECTOR_BYTES + UNGET_BYTES] = {};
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
  const off64_t Sector = File.Position / SECTOR_BYTES;
  const auto Got = static_cast<ssize_t>(
      std::min({static_cast<off64_t>(Size), static_cast<off64_t>(File.Block_Length) - Offset,
                (Sector + 1) * SECTOR_BYTES - File.Position}));
  std::memcpy(Buffer, File.Block + Offset, static_cast<size_t>(Got));
  if (Sector != File.Last_Sector) {
    DOS_Disk_Transfer(
        static_cast<uint64_t>(std::min(SECTOR_BYTES, File.Size - Sector * SECTOR_BYTES)));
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
  std::setvbuf(File, Disk->Stream_Buffer, _IOFBF, sizeof Disk->Stream_Buffer);
  DOS_Disk_Access();
  return File;
}

const char* Data_File_Error() {
  return LastError;
}
