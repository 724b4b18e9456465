#include "records/regfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/fatal.h"

const char kRegistryName[] = "klavo.who";
FileFault fileFault;

namespace {

constexpr size_t kTextBlock = 1 << 16;
// Records per read while scanning: large blocks keep a pass over a big registry quick.
constexpr long kScanRecords = 16384;

// The new text file being written, if any: a failure of any file on the way removes it, so no
// half-written file is left beside the old one.
std::string unfinishedFile;

[[noreturn]] void fail(const char* doing, const std::string& name, int errnoValue) {
  if (!unfinishedFile.empty()) unlink(unfinishedFile.c_str());
  fatalFileError(std::string("cannot ") + doing + " " + name, errnoValue);
}

// True when the seam makes this call fail; errno is then set as the system would.
bool faultHits(FileCall call) {
  if (fileFault.call != call) return false;
  if (fileFault.skip > 0) {
    --fileFault.skip;
    return false;
  }
  if (fileFault.stop) _exit(kFaultStopStatus);
  fileFault.call = FileCall::none;
  errno = fileFault.errnoValue;
  return true;
}

int sysOpen(const char* name, int flags) {
  if (faultHits(FileCall::open)) return -1;
  int fd;
  do fd = open(name, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

off_t sysLength(int fd) {
  struct stat status;
  if (faultHits(FileCall::stat) || fstat(fd, &status) != 0) return -1;
  return status.st_size;
}

ssize_t sysRead(int fd, void* out, size_t size, off_t offset) {
  if (faultHits(FileCall::read)) return -1;
  ssize_t got;
  do got = offset < 0 ? read(fd, out, size) : pread(fd, out, size, offset);
  while (got < 0 && errno == EINTR);
  return got;
}

// All of data at offset (or at the file position when offset < 0); false with errno set when the
// system stores less.
bool sysWriteAll(int fd, const unsigned char* data, size_t size, off_t offset) {
  if (fileFault.call == FileCall::write && fileFault.skip == 0 && fileFault.shortBytes > 0 &&
      !fileFault.stop) {
    size_t part = std::min<size_t>(fileFault.shortBytes, size);
    int saved = fileFault.errnoValue;
    fileFault.call = FileCall::none;
    sysWriteAll(fd, data, part, offset);
    errno = saved;
    return false;
  }
  if (faultHits(FileCall::write)) return false;
  while (size > 0) {
    ssize_t put = offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    size -= put;
    if (offset >= 0) offset += put;
  }
  return true;
}

bool sysClose(int fd) {
  if (faultHits(FileCall::close)) {
    close(fd);
    return false;
  }
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return close(fd) == 0 || errno == EINTR;
}

off_t recordOffset(long number) { return static_cast<off_t>(number - 1) * kRecordSize; }

// Reads until size bytes are in or the file ends; the rest of out is zero.
void readAt(int fd, const std::string& name, unsigned char* out, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = sysRead(fd, out + done, size - done, offset < 0 ? -1 : offset + done);
    if (got < 0) fail("read", name, errno);
    if (got == 0) break;
    done += got;
  }
  std::memset(out + done, 0, size - done);
}

}  // namespace

RegistryFile openRegistry(bool update) {
  RegistryFile file;
  file.fd = sysOpen(kRegistryName, (update ? O_RDWR : O_RDONLY) | O_CREAT);
  if (file.fd < 0) fail("open", kRegistryName, errno);
  struct flock lock = {};
  lock.l_type = update ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  int result;
  if (faultHits(FileCall::lock)) {
    result = -1;
  } else {
    do result = fcntl(file.fd, F_SETLKW, &lock);
    while (result < 0 && errno == EINTR);
  }
  if (result < 0) fail("lock", kRegistryName, errno);
  return file;
}

void closeRegistry(RegistryFile& file) {
  int fd = file.fd;
  file.fd = -1;
  if (!sysClose(fd)) fail("close", kRegistryName, errno);
}

long registryRecordCount(const RegistryFile& file) {
  off_t length = sysLength(file.fd);
  if (length < 0) fail("read", kRegistryName, errno);
  return static_cast<long>((length + kRecordSize - 1) / kRecordSize);
}

void readRecords(const RegistryFile& file, long first, long count, unsigned char* out) {
  readAt(file.fd, kRegistryName, out, static_cast<size_t>(count) * kRecordSize,
         recordOffset(first));
}

PlayerRecord readRecord(const RegistryFile& file, long number) {
  unsigned char bytes[kRecordSize];
  readRecords(file, number, 1, bytes);
  return decodeRecord(bytes, kRecordSize);
}

RecordScan startScan(const RegistryFile& file) {
  RecordScan scan;
  scan.file = &file;
  scan.count = registryRecordCount(file);
  scan.block.resize(std::min(scan.count, kScanRecords) * kRecordSize);
  return scan;
}

const unsigned char* nextRecord(RecordScan& scan, long* number) {
  if (scan.next > scan.count) return nullptr;
  if (scan.next >= scan.blockFirst + scan.blockRecords) {
    scan.blockFirst = scan.next;
    scan.blockRecords = std::min(kScanRecords, scan.count - scan.next + 1);
    readRecords(*scan.file, scan.blockFirst, scan.blockRecords, scan.block.data());
  }
  *number = scan.next++;
  return scan.block.data() + (*number - scan.blockFirst) * kRecordSize;
}

void writeRecord(const RegistryFile& file, long number, const PlayerRecord& record) {
  off_t offset = recordOffset(number);
  off_t length = sysLength(file.fd);
  if (length < 0) fail("read", kRegistryName, errno);
  unsigned char old[kRecordSize];
  size_t oldSize = static_cast<size_t>(std::clamp<off_t>(length - offset, 0, kRecordSize));
  readAt(file.fd, kRegistryName, old, oldSize, offset);

  unsigned char bytes[kRecordSize];
  encodeRecord(record, bytes);
  if (sysWriteAll(file.fd, bytes, kRecordSize, offset)) return;
  int error = errno;
  // Whatever part the system did store goes back to what it was, so the file keeps its last
  // good state; the report names the first failure.
  if (offset + kRecordSize > length) (void)ftruncate(file.fd, length);
  if (oldSize > 0) (void)sysWriteAll(file.fd, old, oldSize, offset);
  fail("write", kRegistryName, error);
}

long appendRecord(const RegistryFile& file, const PlayerRecord& record) {
  long number = registryRecordCount(file) + 1;
  writeRecord(file, number, record);
  return number;
}

TextFileOut createTextFile(const std::string& name) {
  TextFileOut file;
  file.name = name;
  // O_EXCL never opens an existing name, so a link planted under the new name is refused too.
  for (int attempt = 0; file.fd < 0; ++attempt) {
    file.tempName = name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".new";
    file.fd = sysOpen(file.tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (file.fd < 0 && (errno != EEXIST || attempt == 99)) fail("create", name, errno);
  }
  unfinishedFile = file.tempName;
  file.buffer.reserve(kTextBlock);
  return file;
}

namespace {

[[noreturn]] void abandon(TextFileOut& file, const char* doing, int error) {
  if (file.fd >= 0) close(file.fd);
  fail(doing, file.name, error);
}

void flushText(TextFileOut& file) {
  auto data = reinterpret_cast<const unsigned char*>(file.buffer.data());
  if (!sysWriteAll(file.fd, data, file.buffer.size(), -1)) abandon(file, "write", errno);
  file.buffer.clear();
}

}  // namespace

void addText(TextFileOut& file, std::string_view text) {
  if (file.buffer.size() + text.size() > kTextBlock && !file.buffer.empty()) flushText(file);
  file.buffer.append(text);
}

void commitTextFile(TextFileOut& file) {
  flushText(file);
  int fd = file.fd;
  file.fd = -1;
  if (!sysClose(fd)) abandon(file, "write", errno);
  if (faultHits(FileCall::rename) || rename(file.tempName.c_str(), file.name.c_str()) != 0)
    abandon(file, "replace", errno);
  unfinishedFile.clear();
}

TextFileIn openTextFile(const std::string& name) {
  TextFileIn file;
  file.name = name;
  file.fd = sysOpen(name.c_str(), O_RDONLY);
  if (file.fd < 0) fail("open", name, errno);
  return file;
}

bool readTextLine(TextFileIn& file, std::string& line) {
  size_t end;
  while ((end = file.buffer.find('\n', file.position)) == std::string::npos && !file.drained) {
    file.buffer.erase(0, file.position);
    file.position = 0;
    size_t have = file.buffer.size();
    file.buffer.resize(have + kTextBlock);
    ssize_t got = sysRead(file.fd, file.buffer.data() + have, kTextBlock, -1);
    if (got < 0) fail("read", file.name, errno);
    file.buffer.resize(have + got);
    file.drained = got == 0;
  }
  if (end == std::string::npos) {  // a last line without its line end, or nothing more
    if (file.position == file.buffer.size()) return false;
    end = file.buffer.size();
  }
  line.assign(file.buffer, file.position, end - file.position);
  file.position = std::min(end + 1, file.buffer.size());
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void closeTextFile(TextFileIn& file) {
  int fd = file.fd;
  file.fd = -1;
  if (!sysClose(fd)) fail("close", file.name, errno);
}
