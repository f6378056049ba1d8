#include "services/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/pc_services.h"

namespace {

const char* LastError = "";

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
  FILE* File = fdopen(Fd, "rb");
  if (File == nullptr) return Refuse(Fd, std::strerror(errno));
  return File;
}

const char* Data_File_Error() {
  return LastError;
}
