#include "TERVASpatialAgentFileInterface.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TERVAAgentFileText.h"
#include "TERVAUString.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TERVAPP_3_12_0 {

namespace {

// What the first pass learns of the file.
struct LineScan {
    // Longest line, in bytes before its LF (a CR counts; a last line without
    // LF counts too).
    unsigned long long longest = 0;
    // Lines that open a record block, as far as their first kHeadBytes
    // bytes tell: the number of records to make room for. Only an estimate;
    // loading does not depend on it.
    unsigned int layerNames = 0;
    // Whether the file holds a NUL byte anywhere.
    bool hasNul = false;
};

constexpr size_t kHeadBytes = 64;

// True when a line that starts with `head` (`length` bytes, no LF) names
// "layername" the way the record reader finds a tag name: not a comment,
// leading whitespace and colons skipped, the name ended by a colon, letter
// case ignored.
bool opensBlock(const char* head, size_t length) {
    if (length == 0 || head[0] == '#') return false;
    size_t i = 0;
    while (i < length && agentfile::isSpace(static_cast<unsigned char>(head[i]))) ++i;
    while (i < length && head[i] == ':') ++i;
    static const char kName[] = "layername";
    const size_t nameLength = sizeof kName - 1;
    if (length - i < nameLength + 1) return false;
    for (size_t k = 0; k < nameLength; ++k) {
        char c = head[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[k]) return false;
    }
    return head[i + nameLength] == ':';
}

// The first pass: reads the stream in blocks and leaves it at its end.
LineScan scanLines(FILE* file) {
    LineScan scan;
    std::vector<char> block(1 << 16);
    unsigned long long current = 0;
    // The start of a line that runs over the end of a block.
    std::string head;
    bool headSeen = false;  // the current line's start was looked at
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        const char* p = block.data();
        const char* const end = p + n;
        scan.hasNul = scan.hasNul || std::memchr(p, '\0', n) != nullptr;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
            const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
            const size_t length = static_cast<size_t>(stop - p);
            if (!headSeen) {
                if (head.empty() && (lf != nullptr || length >= kHeadBytes)) {
                    scan.layerNames += opensBlock(p, std::min(length, kHeadBytes)) ? 1 : 0;
                    headSeen = true;
                } else {
                    head.append(p, std::min(length, kHeadBytes - head.size()));
                    if (lf != nullptr || head.size() == kHeadBytes) {
                        scan.layerNames += opensBlock(head.data(), head.size()) ? 1 : 0;
                        headSeen = true;
                    }
                }
            }
            current += static_cast<unsigned long long>(length);
            if (lf == nullptr) break;
            if (current > scan.longest) scan.longest = current;
            current = 0;
            head.clear();
            headSeen = false;
            p = stop + 1;
        }
    }
    if (!headSeen && !head.empty()) scan.layerNames += opensBlock(head.data(), head.size()) ? 1 : 0;
    if (current > scan.longest) scan.longest = current;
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

// 1-based number of the line holding byte `offset` of the file.
unsigned long lineAt(FILE* file, long long offset) {
    std::rewind(file);
    std::vector<char> block(1 << 16);
    unsigned long line = 1;
    long long seen = 0;
    size_t n;
    while (seen < offset && (n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        size_t take = n;
        if (static_cast<long long>(take) > offset - seen) take = static_cast<size_t>(offset - seen);
        for (size_t i = 0; i < take; ++i)
            if (block[i] == '\n') ++line;
        seen += static_cast<long long>(take);
    }
    return line;
}

// Line of the first "LayerName" line at or after `offset`, within the block
// that starts there; the first line of the block when it has none.
unsigned long layerLineFrom(FILE* file, long long offset) {
    const unsigned long first = lineAt(file, offset);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    std::string line;
    unsigned long number = first;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        const size_t start = line.find_first_not_of(" \t\v\f\r:");
        if (start != std::string::npos) {
            std::string name = line.substr(start, line.find(':', start) - start);
            for (char& ch : name)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (name == "layername" && line[0] != '#') return number;
        }
        line.clear();
        ++number;
    }
    return first;
}

const TERVASpatialAgentFileHeader& emptyHeader() {
    static const TERVASpatialAgentFileHeader* const empty = new TERVASpatialAgentFileHeader;
    return *empty;
}

bool isInLoopFailure(long status) {
    return status == 100001 || (status >= 108908 && status <= 108912);
}

}  // namespace

void TERVASpatialAgentFileInterface::FileCloser::operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(const char* fileName) {
    load(fileName);
}

void TERVASpatialAgentFileInterface::load(const char* fileName) {
    stream_.reset(fileName ? std::fopen(fileName, "rb") : nullptr);
    if (!stream_) {
        setStatus(108853);
        return;
    }
    FILE* const file = stream_.get();

    const LineScan scan = scanLines(file);
    if (std::ferror(file)) {
        // Opened but not readable, such as a directory.
        stream_.reset();
        setStatus(108853);
        return;
    }
    const unsigned long long longest = scan.longest;
    if (longest > static_cast<unsigned long long>(INT_MAX) - 3) {
        header_.reset(new TERVASpatialAgentFileHeader);
        setStatus(108920);
        failedLine_ = 0;
        return;
    }
    const unsigned int bufferSize = static_cast<unsigned int>(longest) + 3;
    std::rewind(file);

    header_.reset(new TERVASpatialAgentFileHeader(file, bufferSize));
    if (header_->getStatus() != 0) {
        setStatus(header_->getStatus());
        failedLine_ = lineAt(file, std::ftell(file) - 1);
        return;
    }

    TERVAUString rootDirectory;
    if (const char* rootdir = header_->getTag("rootdir")) {
        rootDirectory =
            std::strcmp(rootdir, ".") == 0 ? directoryOf(fileName) : TERVAUString(rootdir);
    }

    // The records go straight into the array, which has room for the number
    // of LayerName lines counted in the first pass (and grows geometrically
    // should there be more).
    long long blockStart = 0, failedAt = 0;
    const long status =
        TERVASpatialAgentFileRecord::readRecords(file, rootDirectory, bufferSize, scan.layerNames,
                                                 scan.hasNul, records_, blockStart, failedAt);
    if (status != 0) {
        setStatus(status);
        failedLine_ =
            isInLoopFailure(status) ? lineAt(file, failedAt - 1) : layerLineFrom(file, blockStart);
    }
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(
    const char* fileName, const TERVASpatialAgentFileHeader& fileHeader,
    const TERVAArray<TERVASpatialAgentFileRecord>& fileRecords) {
    stream_.reset(fileName ? std::fopen(fileName, "w+") : nullptr);
    if (!stream_) {
        setStatus(108854);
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

namespace {

// A temporary file beside the target, removed unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
#if defined(_WIN32)
        if (_mktemp_s(&path_[0], path_.size() + 1) == 0) file_ = std::fopen(path_.c_str(), "wb");
#else
        const int fd = mkstemp(&path_[0]);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (file_ == nullptr) ::close(fd);
        }
#endif
        if (file_ == nullptr) {
            path_.clear();
            return;
        }
        // Records come in blocks of a few hundred bytes; a large stream
        // buffer of our own (the C library's is a page) turns them into few
        // large writes, which the file system takes much faster. The buffer
        // outlives the stream: the stream is closed before the members go.
        buffer_.reset(new char[kBufferSize]);
        std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    }
    ~TemporaryFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FILE* stream() const { return file_; }

    // Flushes and closes the file and moves it over `target`. False when any
    // of it failed; the target is then untouched.
    bool commit(const std::string& target) {
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#if !defined(_WIN32)
        ok = ok && fsync(fileno(file_)) == 0;
        struct stat info;
        if (ok) {
            if (stat(target.c_str(), &info) == 0) {
                ok = fchmod(fileno(file_), info.st_mode & 07777) == 0;
            } else {
                const mode_t mask = umask(0);
                umask(mask);
                ok = fchmod(fileno(file_), 0666 & ~mask) == 0;
            }
        }
#endif
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok) return false;
#if defined(_WIN32)
        ok = MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
        ok = std::rename(path_.c_str(), target.c_str()) == 0;
#endif
        if (ok) path_.clear();
        return ok;
    }

private:
    static constexpr size_t kBufferSize = size_t{1} << 18;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    FILE* file_ = nullptr;
};

}  // namespace

long TERVASpatialAgentFileInterface::save(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return 108894;
    TemporaryFile temporary(fileName);
    if (temporary.stream() == nullptr) return 108894;

    TERVASpatialAgentFileHeader empty;
    TERVASpatialAgentFileHeader& header = header_ ? *header_ : empty;
    long status = header.write(temporary.stream());
    for (unsigned int i = 0; status == 0 && i < records_.getCount(); ++i)
        status = records_[i].write(temporary.stream());
    if (status != 0) return status;
    // Nothing reads the loaded file's stream after loading; released here,
    // because Windows cannot replace a file that is open.
    stream_.reset();
    return temporary.commit(fileName) ? 0 : 108894;
}

}  // namespace TERVAPP_3_12_0
