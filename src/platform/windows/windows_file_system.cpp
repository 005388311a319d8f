#include "platform/windows/windows_file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <memory>
#include <string>

namespace breltomi::platform {
namespace {

struct ErrorFault {
  DWORD os_error;
  FileFault fault;
};

// How the system's refusals sort into the program's vocabulary; a code not
// listed is FileFault::other, as an existing file is for a new one.
// A sharing violation (another program holds the file open without letting
// others write) and a lock on the range written are what Linux does not
// have: both are a lock.
constexpr std::array error_faults{
    ErrorFault{ERROR_FILE_NOT_FOUND, FileFault::not_found},
    ErrorFault{ERROR_PATH_NOT_FOUND, FileFault::path_not_found},
    ErrorFault{ERROR_INVALID_NAME, FileFault::path_not_found},
    ErrorFault{ERROR_BAD_PATHNAME, FileFault::path_not_found},
    ErrorFault{ERROR_FILENAME_EXCED_RANGE, FileFault::path_not_found},
    ErrorFault{ERROR_DIRECTORY, FileFault::path_not_found},
    ErrorFault{ERROR_ACCESS_DENIED, FileFault::access_denied},
    ErrorFault{ERROR_SHARING_VIOLATION, FileFault::locked},
    ErrorFault{ERROR_LOCK_VIOLATION, FileFault::locked},
    ErrorFault{ERROR_WRITE_PROTECT, FileFault::read_only_media},
    ErrorFault{ERROR_TOO_MANY_OPEN_FILES, FileFault::too_many_files},
    ErrorFault{ERROR_DISK_FULL, FileFault::no_space},
    ErrorFault{ERROR_HANDLE_DISK_FULL, FileFault::no_space},
    ErrorFault{ERROR_NOT_READY, FileFault::not_ready},
    ErrorFault{ERROR_NOT_DOS_DISK, FileFault::bad_media},
    ErrorFault{ERROR_UNRECOGNIZED_MEDIA, FileFault::bad_media},
    ErrorFault{ERROR_INVALID_DRIVE, FileFault::no_device},
    ErrorFault{ERROR_BAD_UNIT, FileFault::no_device},
    ErrorFault{ERROR_DEV_NOT_EXIST, FileFault::no_device},
    ErrorFault{ERROR_WRITE_FAULT, FileFault::device_fault},
    ErrorFault{ERROR_GEN_FAILURE, FileFault::device_fault},
    ErrorFault{ERROR_CRC, FileFault::io_error},
    ErrorFault{ERROR_SEEK, FileFault::io_error},
    ErrorFault{ERROR_SECTOR_NOT_FOUND, FileFault::io_error},
    ErrorFault{ERROR_IO_DEVICE, FileFault::io_error},
};

FileStatus failed(DWORD os_error) {
  return {fault_from_error(os_error)};
}

FileStatus last_failure() {
  return failed(::GetLastError());
}

HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

std::wstring wide(const std::string& name) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text.data(), size);
  return text;
}

// Others may read and write the file meanwhile, as on Linux, where nothing
// locks it.
OpenResult open_file(const std::string& name, DWORD disposition) {
  HANDLE file = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {-1, last_failure()};
  const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY);
  if (descriptor < 0) {
    ::CloseHandle(file);
    return {-1, {FileFault::too_many_files}};
  }
  return {descriptor, {}};
}

bool on_disk(HANDLE file) {
  return ::GetFileType(file) == FILE_TYPE_DISK;
}

}  // namespace

std::unique_ptr<FileSystem> system_files() {
  return std::make_unique<WindowsFileSystem>();
}

FileFault fault_from_error(std::uint32_t os_error) {
  for (const ErrorFault& e : error_faults) {
    if (e.os_error == os_error) return e.fault;
  }
  return FileFault::other;
}

OpenResult WindowsFileSystem::open_existing(const std::string& name) {
  return open_file(name, OPEN_EXISTING);
}

// Permissions come from the directory, as for any new file.
OpenResult WindowsFileSystem::create(const std::string& name) {
  return open_file(name, CREATE_NEW);
}

// Partial writes go on until everything is written; a write that makes no
// progress is reported as a full medium with what got through.
WriteResult WindowsFileSystem::write(int handle, const char* data, std::size_t size) {
  HANDLE file = handle_of(handle);
  std::size_t written = 0;
  while (written < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(file, data + written, chunk, &n, nullptr)) return {written, last_failure()};
    if (n == 0) return {written, {FileFault::no_space}};
    written += n;
  }
  return {written, {}};
}

// Only a file on a disk has contents to cut; a device opened under the
// file's name takes the write-out as it is.
FileStatus WindowsFileSystem::truncate_here(int handle) {
  HANDLE file = handle_of(handle);
  if (!on_disk(file)) return {};
  if (!::SetEndOfFile(file)) return last_failure();
  return {};
}

FileStatus WindowsFileSystem::seek_end(int handle) {
  HANDLE file = handle_of(handle);
  if (!on_disk(file)) return {};
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END)) return last_failure();
  return {};
}

// Closes the descriptor and the system's handle with it. Written data is
// the system's to keep from here, as after a close on Linux.
FileStatus WindowsFileSystem::close(int handle) {
  if (::_close(handle) != 0) return {FileFault::other};
  return {};
}

}  // namespace breltomi::platform
