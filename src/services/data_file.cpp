#include "services/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "services/pc_services.h"

namespace {

const char* LastError = "";

// The file's reads come from the disk through the DOS file services, and
// take their time.
int Fd_Of(void* Cookie) {
  return static_cast<int>(reinterpret_cast<intptr_t>(Cookie));
}

ssize_t Read_From_Disk(void* Cookie, char* Buffer, size_t Size) {
  const ssize_t Got = read(Fd_Of(Cookie), Buffer, Size);
  if (Got > 0) DOS_Disk_Transfer(static_cast<uint64_t>(Got));
  return Got;
}

int Seek_On_Disk(void* Cookie, off64_t* Offset, int Whence) {
  const off64_t At = lseek64(Fd_Of(Cookie), *Offset, Whence);
  if (At < 0) return -1;
  *Offset = At;
  return 0;
}

int Close_On_Disk(void* Cookie) {
  return close(Fd_Of(Cookie));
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
  FILE* File = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(Fd)), "rb",
                           {Read_From_Disk, nullptr, Seek_On_Disk, Close_On_Disk});
  if (File == nullptr) return Refuse(Fd, std::strerror(errno));
  DOS_Disk_Access();
  return File;
}

const char* Data_File_Error() {
  return LastError;
}
