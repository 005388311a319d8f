/*
 * Checks the output file on channel 2: opening, buffered writing, closing, and the error each kind
 * of failure is reported as. Bytes collect in a 512-byte buffer, so a failing write may surface
 * only at a later byte or at the close. An error leaves the file code as a thrown `RunEnd`;
 * `report_of` catches it, lets `end_run` write the report and close the channel, and returns the
 * message. Failures come from a wrapper that makes a chosen file call fail, and from real causes
 * such as FIFOs, full or read-only mounts and missing rights.
 */
#include "console/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/run_end.h"
#include "platform/clock.h"
#include "platform/posix/posix_file_system.h"
#include "support/fake_terminal.h"
#include "support/faulty_file_system.h"
#include "support/sandbox.h"

namespace breltomi::console {
namespace {

using platform::FileFault;
using tests::file_bytes;
using tests::write_file;

// Channel 2 on the real file system, seen through a FaultyFileSystem, in a
// scratch directory; standard output redirected so a report is plain bytes.
class OutputFileTest : public ::testing::Test {
 protected:
  // Writes to the channel record directly, so the channel must be open but need not be selected.
  void put(const std::string& bytes) {
    for (char c : bytes) write_output_byte(console_.files, console_.channel_2, c);
  }
  // Runs `body`, which must end the run with a report; returns the message.
  template <class Body>
  std::string report_of(Body body) {
    // The errors arrive as a thrown `RunEnd`. Nothing is printed until `end_run` handles it, and
    // that call also closes the open channel, which the tests check afterwards.
    try {
      body();
    } catch (const RunEnd& end) {
      EXPECT_EQ(end_run(console_, nullptr, end), 0);
      std::smatch m;
      const std::string& out = terminal_.output;
      // The match covers the whole output, so a test that calls this more than once must clear the
      // terminal in between. The first group is the message without the address.
      if (std::regex_match(
              out, m,
              std::regex("\r\n(.*) in module BRELTOMI at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"))) {
        return m[1];
      }
      // This text and "no report" equal none of the expected messages, so the caller's comparison
      // fails and shows what happened.
      return "unexpected output: " + out;
    }
    return "no report";
  }
  // Opens E.TXT, writes `bytes`, closes it.
  void write_e_txt(const std::string& bytes) {
    open_output_file(console_, "E.TXT", 2);
    put(bytes);
    close_output_file(console_, 2);
  }

  // The order of these members matters: the scratch directory comes first and is removed last,
  // `files_` is built on `real_`, and `console_` on the terminal and the file systems before it.
  tests::ScopedTempDir dir_;
  tests::FakeTerminal terminal_;
  platform::PosixFileSystem real_;
  tests::FaultyFileSystem files_{real_};
  Console console_{terminal_, files_, platform::system_clock()};
};

const std::string three_lines =
    " 1             2             3 \r\n 4             5             6 \r\n"
    " 7             8             9 \r\n";

TEST_F(OutputFileTest, NewFileGetsExactlyTheBytesWithOrdinaryPermissions) {
  // Fixes the mask so that the result does not depend on the environment: read and write for all,
  // 0666, less 022 gives 0644.
  const mode_t old_mask = ::umask(022);
  write_e_txt(three_lines);
  ::umask(old_mask);
  EXPECT_EQ(file_bytes("E.TXT"), three_lines);
  struct stat info {};
  ASSERT_EQ(::stat("E.TXT", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(console_.channel_2.open);
  EXPECT_EQ(terminal_.output, "");
}

// Opening must leave old contents alone. The five bytes wait in the buffer, so the 2000 old ones
// are still there until the close writes out and cuts the file.
TEST_F(OutputFileTest, ExistingLongerFileIsCutAtTheFirstWriteOutNotBefore) {
  const std::string old(2000, 'x');
  write_file("E.TXT", old);
  open_output_file(console_, "E.TXT", 2);
  put(" 1 \r\n");
  EXPECT_EQ(file_bytes("E.TXT"), old) << "cut before the first write-out";
  close_output_file(console_, 2);
  EXPECT_EQ(file_bytes("E.TXT"), " 1 \r\n");
}

// The cut is not tied to having data: a close with an empty buffer must still empty the file.
TEST_F(OutputFileTest, ExistingFileOpenedAndClosedWithNothingWrittenIsEmptied) {
  write_file("E.TXT", "old contents\r\n");
  write_e_txt("");
  EXPECT_EQ(file_bytes("E.TXT"), "");
}

// A full buffer is not written at once. Byte 512 leaves the file empty, byte 513 pushes the first
// 512 out and stays behind itself until the close.
TEST_F(OutputFileTest, BufferOf512IsWrittenOutWhenTheNextByteArrives) {
  open_output_file(console_, "E.TXT", 2);
  put(std::string(512, 'a'));
  EXPECT_EQ(std::filesystem::file_size("E.TXT"), 0u);
  put("b");
  EXPECT_EQ(std::filesystem::file_size("E.TXT"), 512u);
  close_output_file(console_, 2);
  EXPECT_EQ(file_bytes("E.TXT"), std::string(512, 'a') + "b");
}

// Bytes above 127 count as printable. Control bytes do not count, and of these only the carriage
// return resets: "ab\n" stays at 2, while "x\r yz" restarts and reaches 3. The count wraps at 256,
// so 300 bytes give 44. Each round reopens the channel and must start from 0 again.
TEST_F(OutputFileTest, ColumnCountsPrintableBytesAndResetsOnCarriageReturn) {
  struct Case {
    std::string bytes;
    int column;
  };
  for (const Case& c : {Case{"", 0}, Case{"abc", 3}, Case{"ab\r", 0}, Case{"ab\r\n", 0},
                        Case{"ab\n", 2}, Case{"ab\a\t", 2}, Case{"x\r yz", 3}, Case{"\xe9\xff", 2},
                        Case{std::string(300, 'x'), 300 - 256}}) {
    open_output_file(console_, "E.TXT", 2);
    put(c.bytes);
    EXPECT_EQ(console_.channel_2.column, c.column) << c.bytes;
    close_output_file(console_, 2);
  }
}

TEST_F(OutputFileTest, ChannelChecks) {
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string message;
  };
  const std::vector<Case> cases{
      {"open channel 0", [this] { open_output_file(console_, "E.TXT", 0); },
       "Bad file name or number"},
      {"open channel 256", [this] { open_output_file(console_, "E.TXT", 256); },
       "Bad file name or number"},
      {"open empty name", [this] { open_output_file(console_, "", 2); }, "Bad file name or number"},
      {"open a channel without a record", [this] { open_output_file(console_, "E.TXT", 3); },
       "Bad file name or number"},
      {"open twice",
       [this] { open_output_file(console_, "E.TXT", 2), open_output_file(console_, "E.TXT", 2); },
       "File already open"},
      {"select closed", [this] { select_output_file(console_, 2); }, "Bad file name or number"},
      {"select channel 0", [this] { select_output_file(console_, 0); }, "Bad file name or number"},
      {"write closed", [this] { write_output_byte(console_.files, console_.channel_2, 'a'); },
       "Bad file name or number"},
  };
  // The cases share one console, so each must leave channel 2 closed for the next. For the double
  // opening it is the ending of the run that closes the file opened first.
  for (const Case& c : cases) {
    terminal_.output.clear();
    EXPECT_EQ(report_of(c.body), c.message) << c.what;
    EXPECT_FALSE(console_.channel_2.open) << c.what;
  }
}

// Closing is forgiving where opening and selecting are not: a second close, or a close of channel
// 7, which was never opened, reports nothing.
TEST_F(OutputFileTest, SelectingAnOpenChannelAndClosingAClosedOneAreQuiet) {
  open_output_file(console_, "E.TXT", 2);
  select_output_file(console_, 2);
  close_output_file(console_, 2);
  close_output_file(console_, 2);
  close_output_file(console_, 7);
  EXPECT_EQ(terminal_.output, "");
}

// Failures injected at one call: `call` counts the file calls of opening an
// existing E.TXT, writing one line and closing (open_existing, truncate_here,
// write, seek_end, close), or of creating a new one when `existing` is false
// (open_existing, create, write, ...).
struct InjectedCase {
  bool existing;
  int call;
  FileFault fault;
  const char* message;
};

TEST_F(OutputFileTest, EachFileFaultEndsTheRunWithItsErrorAndClosesTheFile) {
  // The same fault can give different errors depending on the call. `other` is "Too many files"
  // when opening but "Path/File access error" when cutting, writing or closing; `no_space` is "Too
  // many files" when creating but "Disk full" when writing.
  const std::vector<InjectedCase> cases{
      {true, 1, FileFault::locked, "Permission denied"},
      {true, 1, FileFault::access_denied, "Path/File access error"},
      {true, 1, FileFault::read_only_media, "Permission denied"},
      {true, 1, FileFault::too_many_files, "Too many files"},
      {true, 1, FileFault::other, "Too many files"},
      {true, 1, FileFault::path_not_found, "Path not found"},
      {true, 1, FileFault::not_ready, "Disk not ready"},
      {true, 1, FileFault::bad_media, "Disk-media error"},
      {true, 1, FileFault::no_device, "Device unavailable"},
      {true, 1, FileFault::device_fault, "Device fault"},
      {true, 1, FileFault::io_error, "Device I/O error"},
      {false, 2, FileFault::not_found, "Path not found"},
      {false, 2, FileFault::no_space, "Too many files"},
      {false, 2, FileFault::too_many_files, "Too many files"},
      {true, 2, FileFault::other, "Path/File access error"},
      {true, 3, FileFault::io_error, "Device I/O error"},
      {true, 3, FileFault::locked, "Permission denied"},
      {true, 3, FileFault::read_only_media, "Permission denied"},
      {true, 3, FileFault::access_denied, "Path/File access error"},
      {true, 3, FileFault::other, "Path/File access error"},
      {true, 3, FileFault::device_fault, "Device fault"},
      {true, 3, FileFault::no_space, "Disk full"},
      {false, 3, FileFault::not_ready, "Disk not ready"},
      {true, 4, FileFault::io_error, "Device I/O error"},
      {true, 5, FileFault::io_error, "Device I/O error"},
      {true, 5, FileFault::other, "Path/File access error"},
  };
  for (const InjectedCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call " << c.call << " fault " << static_cast<int>(c.fault)
                                      << " existing " << c.existing);
    // Each case starts from a known state: the file of the previous round is removed and is made
    // again only if the case wants an existing one.
    std::filesystem::remove("E.TXT");
    if (c.existing) write_file("E.TXT", "old\r\n");
    terminal_.output.clear();
    files_.calls.clear();
    files_.fail_call(c.call, c.fault);
    EXPECT_EQ(report_of([&] { write_e_txt(" 1 \r\n"); }), c.message);
    EXPECT_FALSE(console_.channel_2.open);
    // Once opened, the handle is given back before the report.
    if (c.call > (c.existing ? 1 : 2)) {
      EXPECT_EQ(files_.calls.back(), "close");
    }
  }
}

// The byte "b" pushes out the full buffer, and only 100 of the 512 bytes are taken. The call list
// shows that the rest is not tried again, neither at once nor when the ending of the run closes
// the file.
TEST_F(OutputFileTest, ShortWriteIsDiskFullAndKeepsWhatWasWrittenOut) {
  open_output_file(console_, "E.TXT", 2);
  put(std::string(512, 'a'));
  files_.calls.clear();
  files_.short_write_on_call(1, 100);
  EXPECT_EQ(report_of([&] { put("b"); }), "Disk full");
  EXPECT_EQ(file_bytes("E.TXT"), std::string(100, 'a'));
  EXPECT_EQ(files_.calls, (std::vector<std::string>{"write", "close"}));
  EXPECT_FALSE(console_.channel_2.open);
}

// Uses the real file system: a directory cannot be opened for writing, and the `EISDIR` this gives
// is sorted under `access_denied`.
TEST_F(OutputFileTest, DirectoryNamedLikeTheFileIsAnAccessError) {
  std::filesystem::create_directory("E.TXT");
  EXPECT_EQ(report_of([&] { write_e_txt(three_lines); }), "Path/File access error");
}

// None of these may hold the run: the open does not wait for a reader or a
// device, and the refusal is the table's "any other refusal to open".
TEST_F(OutputFileTest, NameThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<bool()> make;
  };
  // On Linux an open for writing that does not wait is refused with `ENXIO` for all three. The
  // table at the end of the file sorts that under `other`, which an open reports as "Too many
  // files".
  const Case cases[] = {
      {"FIFO without a reader", [this] { return ::mkfifo("E.TXT", 0666) == 0; }},
      {"socket", [this] { return tests::bind_socket("E.TXT"); }},
      // Major 240 is set aside for local use; no driver has it here.
      {"device node without its device",
       [] { return ::mknod("E.TXT", S_IFCHR | 0666, ::makedev(240, 0)) == 0; }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("E.TXT");
    terminal_.output.clear();
    // `errno` must be read before any other call can change it. `EPERM` only leaves the case out
    // with a note; any other cause counts as a failure.
    if (!c.make()) {
      // Only a device node needs a privilege to be made.
      if (errno == EPERM) {
        std::cout << "not permitted here: " << c.what << "\n";
      } else {
        ADD_FAILURE() << "could not make a " << c.what << ": " << std::strerror(errno);
      }
      continue;
    }
    EXPECT_EQ(report_of([&] { write_e_txt(three_lines); }), "Too many files") << c.what;
    EXPECT_FALSE(console_.channel_2.open) << c.what;
  }
}

TEST_F(OutputFileTest, FifoWithAReaderGetsTheLinesAndWritesThatWait) {
  ASSERT_EQ(::mkfifo("E.TXT", 0666), 0);
  // Must come before the channel is opened, since a FIFO without a reader is refused. Without
  // waiting, this open needs no writer yet, and the read below cannot hang if nothing was written.
  const int reader = ::open("E.TXT", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  open_output_file(console_, "E.TXT", 2);
  // Opened without waiting, but writes wait for room like any file's.
  EXPECT_EQ(::fcntl(console_.channel_2.handle, F_GETFL) & O_NONBLOCK, 0);
  put(three_lines);
  close_output_file(console_, 2);
  // Room for more than the 99 bytes of the three lines, 33 each, so surplus output would show up
  // as well. They are fewer than 512 and are therefore written at the close.
  std::string got(200, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  // A failed read returns -1; it is turned into length 0 here so that the comparison fails instead
  // of a huge length being used.
  EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), three_lines);
  EXPECT_EQ(terminal_.output, "");
}

// `/dev/full` can be opened but refuses every write with `ENOSPC`, so the error appears only when
// the close writes out the buffer.
TEST_F(OutputFileTest, FileThatTakesNoBytesIsDiskFull) {
  std::filesystem::create_symlink("/dev/full", "E.TXT");
  EXPECT_EQ(report_of([&] { write_e_txt(three_lines); }), "Disk full");
  EXPECT_FALSE(console_.channel_2.open);
}

TEST_F(OutputFileTest, FullFileSystemIsDiskFullAfterWhatFitted) {
  if (!dir_.mount_tmpfs("size=4k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  open_output_file(console_, "E.TXT", 2);
  // Eight buffers of 512 bytes fill the 4096. The ninth is written when byte 4609 arrives and
  // finds no room, which is why 5000 bytes are enough to reach the error before any close.
  EXPECT_EQ(report_of([&] { put(std::string(5000, 'a')); }), "Disk full");
  EXPECT_EQ(file_bytes("E.TXT"), std::string(4096, 'a'));
}

TEST_F(OutputFileTest, ReadOnlyFileSystemIsPermissionDenied) {
  if (!dir_.mount_tmpfs("size=64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  write_file("OTHER", "x");
  // The file must be in place before the remount, so that the refusal concerns opening an existing
  // file and its contents can be compared afterwards.
  write_file("E.TXT", "old\r\n");
  if (!dir_.remount_read_only()) GTEST_SKIP() << "remounting read-only is not permitted here";
  EXPECT_EQ(report_of([&] { write_e_txt(three_lines); }), "Permission denied");
  EXPECT_EQ(file_bytes("E.TXT"), "old\r\n");
}

// The report a child running as `nobody` gets for writing E.TXT in the
// current directory.
std::string report_as_nobody(int max_files = 0) {
  // The check needs a child process because file rights do not hold back root, and because a
  // lowered descriptor limit must not affect the other tests. With `max_files` at 0 the limit is
  // left alone.
  const std::optional<std::string> out = tests::run_in_child(
      [max_files] {
        tests::FakeTerminal terminal;
        platform::PosixFileSystem files;
        Console console(terminal, files, platform::system_clock());
        if (max_files > 0) {
          // One whole round first: the sanitizers' checks may need a descriptor
          // the first time they meet a type, and must not take the last one.
          open_output_file(console, "WARM.TXT", 2);
          close_output_file(console, 2);
          if (!tests::limit_open_files(max_files)) return std::string("no limit");
        }
        try {
          open_output_file(console, "E.TXT", 2);
          for (char c : std::string(" 1 \r\n"))
            write_output_byte(console.files, console.channel_2, c);
          close_output_file(console, 2);
        } catch (const RunEnd& end) {
          // Turns the thrown end into the report text, as `report_of` does, but without checks,
          // since the text is judged in the parent.
          end_run(console, nullptr, end);
        }
        // Raises the limit again so that what the child still has to do can open descriptors.
        if (max_files > 0) tests::limit_open_files(1024);
        return terminal.output;
      },
      true);
  // Like "no limit" above, this matches no expected report, so a broken child cannot pass for a
  // result.
  return out.value_or("child failed");
}

TEST(OutputFileRights, WithoutTheRightToWriteItIsAnAccessError) {
  struct Case {
    const char* what;
    bool existing;
    mode_t file_mode;
    mode_t dir_mode;
    const char* message;
  };
  // The modes separate two rights: writing to an existing file depends on the file's mode,
  // creating a new one on the directory's. With 0555 the directory can be entered but takes no new
  // file. The last row shows that the same steps succeed once the rights are there.
  for (const Case& c : {Case{"read-only file", true, 0444, 0777, "Path/File access error"},
                        Case{"directory closed to us", false, 0, 0555, "Path/File access error"},
                        Case{"writable file", true, 0666, 0777, ""}}) {
    tests::ScopedTempDir dir;
    if (c.existing) {
      write_file("E.TXT", "old\r\n");
      ::chmod("E.TXT", c.file_mode);
    }
    ::chmod(dir.path().c_str(), c.dir_mode);
    const std::string out = report_as_nobody();
    // An empty message marks the row that must succeed without a report.
    if (*c.message == '\0') {
      EXPECT_EQ(out, "") << c.what;
      EXPECT_EQ(file_bytes("E.TXT"), " 1 \r\n") << c.what;
    } else {
      EXPECT_TRUE(std::regex_match(out, std::regex(std::string("\r\n") + c.message +
                                                   " in module BRELTOMI at address "
                                                   "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
          << c.what << ": " << out;
      // A refused open must not have touched the old contents; in the other refused row there is
      // no file to compare.
      if (c.existing) {
        EXPECT_EQ(file_bytes("E.TXT"), "old\r\n") << c.what;
      }
    }
  }
}

// Here the limit itself causes the failure: the open gets `EMFILE`, which is sorted under
// `too_many_files`.
TEST(OutputFileRights, NoDescriptorLeftIsTooManyFiles) {
  tests::ScopedTempDir dir;
  // Standard input, output and error fill a limit of three.
  const std::string out = report_as_nobody(3);
  EXPECT_TRUE(std::regex_match(
      out,
      std::regex("\r\nToo many files in module BRELTOMI at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << out;
}

// `ENOENT` and `ENOTDIR` must stay apart: after a missing file the opening goes on to create one,
// while a path that leads through a non-directory ends the run.
TEST(ErrnoTable, SystemErrorsSortIntoTheFileFaults) {
  struct Case {
    int os_error;
    FileFault fault;
  };
  for (const Case& c :
       {Case{ENOENT, FileFault::not_found}, Case{ENOTDIR, FileFault::path_not_found},
        Case{EACCES, FileFault::access_denied}, Case{EISDIR, FileFault::access_denied},
        Case{EROFS, FileFault::read_only_media}, Case{EMFILE, FileFault::too_many_files},
        Case{ENFILE, FileFault::too_many_files}, Case{ENOSPC, FileFault::no_space},
        Case{EDQUOT, FileFault::no_space}, Case{EIO, FileFault::io_error},
        Case{ETXTBSY, FileFault::locked}, Case{ENXIO, FileFault::other},
        Case{EINVAL, FileFault::other}}) {
    EXPECT_EQ(platform::fault_from_errno(c.os_error), c.fault) << c.os_error;
  }
}

}  // namespace
}  // namespace breltomi::console
