#include "TERVASpatialAgentFileInterface.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "TERVAUString.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVABlockText.h"
#include "agentfile/TERVAHeaderReader.h"
#include "agentfile/TERVALineSource.h"
#include "agentfile/TERVAMemoryAdvice.h"
#include "agentfile/TERVARecordStorage.h"
#include "agentfile/TERVAStatusCodes.h"
#include "agentfile/TERVATagLine.h"
#include "fileio/TERVAFileReplacement.h"

namespace TERVAPP_3_12_0 {

namespace {

// What the first pass learns of the file.
struct LineScan {
    // Longest line, in bytes before its LF (a CR counts; a last line without
    // LF counts too); or, for a file that no line of it can be too long for,
    // the file's size.
    std::size_t longest = 0;
    // Whether the file holds a NUL byte anywhere.
    bool hasNul = false;
};

// The first pass, over the file's bytes.
LineScan scanLines(const char* bytes, std::size_t size) {
    LineScan scan;
    scan.hasNul = std::memchr(bytes, '\0', size) != nullptr;
    // No line is longer than the file: only in a file too long for any line
    // buffer need the longest line be found.
    if (size <= static_cast<std::size_t>(INT_MAX) - 3) {
        scan.longest = size;
        return scan;
    }
    const char* p = bytes;
    const char* const end = bytes + size;
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* const stop = lf != nullptr ? static_cast<const char*>(lf) : end;
        scan.longest = std::max(scan.longest, static_cast<std::size_t>(stop - p));
        p = stop + 1;
    }
    return scan;
}

// The directory part of an agent file's path for "rootdir:.": backslashes
// become slashes and the text is cut at the last slash. A file directly in
// the root directory ("/a.agent") gives "/"; a bare file name gives ".".
TERVAUString directoryOf(const char* fileName) {
    TERVAUString path(fileName);
    path.findAndReplace('\\', '/');
    const int lastSlash = path.getICUString().lastIndexOf(static_cast<char16_t>(u'/'));
    // A bare file name lies in the current directory: "x.agent" and
    // "./x.agent" name the same file and get the same root directory.
    if (lastSlash < 0) return TERVAUString(".");
    path.truncate(lastSlash == 0 ? 1 : lastSlash);
    return path;
}

bool isRegularFile(FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

// Reads `file` to its end into `bytes` (sized for `expected` bytes first,
// grown should there be more), leaving one byte of room after the last.
// False on a read error (errno tells which).
bool readWhole(FILE* file, std::size_t expected, agentfile::FilledBlock& bytes, std::size_t& size) {
    // Room for the bytes expected, one more to see that nothing follows
    // them, and the byte of room.
    std::size_t capacity = expected + 2;
    bytes = agentfile::makeFilledBlock(capacity);
    size = 0;
    std::size_t n;
    while ((n = std::fread(bytes.get() + size, 1, capacity - 1 - size, file)) > 0) {
        size += n;
        if (size + 1 < capacity) continue;
        const std::size_t grown = capacity < (1u << 16) ? (1u << 16) : capacity * 2;
        agentfile::FilledBlock more = agentfile::makeFilledBlock(grown);
        std::memcpy(more.get(), bytes.get(), size);
        bytes = std::move(more);
        capacity = grown;
    }
    return !std::ferror(file);
}

// The size of a regular file, as far as fstat tells; 0 for anything else.
std::size_t sizeOf(FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return 0;
    return static_cast<std::size_t>(info.st_size);
}

bool startsWithByteOrderMark(const char* bytes, std::size_t size) {
    return size >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
           static_cast<unsigned char>(bytes[1]) == 0xBB &&
           static_cast<unsigned char>(bytes[2]) == 0xBF;
}

const TERVASpatialAgentFileHeader& emptyHeader() {
    static const TERVASpatialAgentFileHeader* const empty = new TERVASpatialAgentFileHeader;
    return *empty;
}

}  // namespace

void TERVASpatialAgentFileInterface::FileCloser::operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
}

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr long TERVASpatialAgentFileInterface::SAVE_PIPE_WITHOUT_READER;
constexpr long TERVASpatialAgentFileInterface::SAVE_TARGET_NOT_A_FILE;
constexpr long TERVASpatialAgentFileInterface::SAVE_WITHOUT_HEADER;

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(const char* fileName) {
    load(fileName);
}

// The loaded file's bytes, which the records point into, and the
// directories the records share.
struct TERVASpatialAgentFileInterface::Loaded {
    agentfile::FilledBlock bytes;  // the file, then one byte of room
    std::size_t size = 0;
    std::vector<std::unique_ptr<char[]>> directories;
};

void TERVASpatialAgentFileInterface::load(const char* fileName) {
    errno = 0;
    stream_.reset(fileName ? std::fopen(fileName, "rb") : nullptr);
    // The whole input is read into memory once: a file, or input that
    // cannot be read twice (a pipe, a FIFO, "/dev/stdin") alike.
    std::unique_ptr<Loaded> loaded(new Loaded);
    const bool regular = stream_ != nullptr && isRegularFile(stream_.get());
    if (stream_ == nullptr ||
        !readWhole(stream_.get(), sizeOf(stream_.get()), loaded->bytes, loaded->size)) {
        keepSystemError(fileName != nullptr ? errno : EINVAL);
        stream_.reset();
        setStatus(TERVAStatus::CANNOT_OPEN_FILE);
        return;
    }
    char* const bytes = loaded->bytes.get();
    const std::size_t size = loaded->size;

    const LineScan scan = scanLines(bytes, size);
    if (scan.longest > static_cast<std::size_t>(INT_MAX) - 3) {
        header_.reset(new TERVASpatialAgentFileHeader);
        setStatus(TERVAStatus::HEADER_LINE_TOO_LONG);
        failedLine_ = 0;
        return;
    }
    const unsigned int bufferSize = static_cast<unsigned int>(scan.longest) + 3;
    agentfile::MemoryLineSource lines(bytes, size, bufferSize, scan.hasNul);
    if (startsWithByteOrderMark(bytes, size)) lines.startAt(3, 0);

    header_.reset(new TERVASpatialAgentFileHeader);
    long status = TERVASpatialAgentFileHeader::Reader::read(*header_, lines);
    if (status != 0) {
        header_->setStatus(status);
        setStatus(status);
        failedLine_ = lines.lineNumber();
        return;
    }

    TERVAUString rootDirectory;
    if (const char* rootdir = header_->getTag("rootdir")) {
        // An input that is no file in a directory has the working directory.
        if (std::strcmp(rootdir, ".") != 0)
            rootDirectory = TERVAUString(rootdir);
        else
            rootDirectory = regular ? directoryOf(fileName) : TERVAUString(".");
    }

    // The records go straight into the array; their strings stay in `bytes`.
    loaded_ = std::move(loaded);
    const char* root = rootDirectory.isEmpty() ? nullptr : rootDirectory.c_str();
    unsigned long failedLine = 0;
    status = TERVASpatialAgentFileRecord::Reader::readRecords(
        lines, bytes, root, loaded_->directories, records_, failedLine);
    if (status != 0) {
        setStatus(status);
        failedLine_ = failedLine;
        loaded_.reset();
    }
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(
    const char* fileName, const TERVASpatialAgentFileHeader& fileHeader,
    const TERVAArray<TERVASpatialAgentFileRecord>& fileRecords) {
    stream_.reset(fileName ? std::fopen(fileName, "w+") : nullptr);
    if (!stream_) {
        setStatus(TERVAStatus::CANNOT_CREATE_FILE);
        return;
    }
    header_.reset(new TERVASpatialAgentFileHeader(fileHeader));
    long status = header_->write(stream_.get());
    if (status != 0) {
        setStatus(status);
        return;
    }
    records_.resize(fileRecords.getCount());
    for (unsigned int i = 0; i < fileRecords.getCount(); ++i) {
        records_[i] = fileRecords[i];
        status = records_[i].write(stream_.get());
        if (status != 0) {
            setStatus(status);
            return;
        }
    }
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(
    const TERVASpatialAgentFileHeader& fileHeader,
    const TERVAArray<TERVASpatialAgentFileRecord*>& fileRecords)
    : header_(new TERVASpatialAgentFileHeader(fileHeader)) {
    records_.resize(fileRecords.getCount());
    for (unsigned int i = 0; i < fileRecords.getCount(); ++i) records_[i] = *fileRecords[i];
}

TERVASpatialAgentFileInterface::~TERVASpatialAgentFileInterface() = default;

const TERVASpatialAgentFileHeader& TERVASpatialAgentFileInterface::getHeader() const {
    return header_ ? *header_ : emptyHeader();
}

const TERVASpatialAgentFileRecord* const TERVASpatialAgentFileInterface::getRecord(
    unsigned int recordIndex) const {
    return recordIndex < records_.getCount() ? &records_[recordIndex] : nullptr;
}

const TERVASpatialAgentFileRecord* TERVASpatialAgentFileInterface::getFirstRecord(long& status) {
    status = 0;
    cursor_ = 0;
    return getRecord(cursor_);
}

const TERVASpatialAgentFileRecord* TERVASpatialAgentFileInterface::getNextRecord(long& status) {
    status = 0;
    if (cursor_ < records_.getCount()) ++cursor_;
    return getRecord(cursor_);
}

void TERVASpatialAgentFileInterface::keepSystemError(int error) {
    systemError_ = error;
    failureDetail_ = error != 0 ? std::strerror(error) : "";
}

long TERVASpatialAgentFileInterface::write(FILE* stream) {
    if (!header_) return SAVE_WITHOUT_HEADER;
    if (stream == nullptr) return TERVAStatus::CANNOT_REWIND_STREAM;
    long status = header_->checkLines();
    for (unsigned int i = 0; status == 0 && i < records_.getCount(); ++i)
        status = records_[i].checkWrite();
    if (status != 0) return status;
    header_->writeLines(stream);
    return TERVASpatialAgentFileRecord::BlockText::writeAll(records_, stream);
}

long TERVASpatialAgentFileInterface::save(const char* fileName) {
    keepSystemError(0);
    if (!header_) return SAVE_WITHOUT_HEADER;
    fileio::FileReplacement out(fileName);
    long status = 0;
    if (out.isOpen()) {
        status = header_->write(out.stream());
        if (status == 0)
            status = TERVASpatialAgentFileRecord::BlockText::writeAll(records_, out.stream());
        if (status != 0) return status;  // the replacement is abandoned
        // Nothing reads the loaded file's stream after loading; released
        // here, because Windows cannot replace a file that is open.
        stream_.reset();
        if (out.commit()) return 0;
    }
    systemError_ = out.systemError();
    failureDetail_ = out.detail();
    switch (out.failure()) {
        case fileio::FileReplacement::Failure::kNoReader:
            return SAVE_PIPE_WITHOUT_READER;
        case fileio::FileReplacement::Failure::kNotAFile:
            return SAVE_TARGET_NOT_A_FILE;
        default:
            return TERVAStatus::CANNOT_SAVE;
    }
}

}  // namespace TERVAPP_3_12_0
