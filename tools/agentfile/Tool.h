#pragma once

// The shared part of the agentfile tool: exit codes, the options every
// subcommand sees, loading an agent file with its failure reported, and the
// registration of subcommands.
//
// Each subcommand lives in a source file of its own and is added to the
// command line by one add...Command function (declared at the end of this
// header and called from main). A subcommand only declares its arguments
// when it is added; it runs after the whole command line has been parsed,
// so that global options (such as plug-ins to load) are in place first.
//
// Text for a terminal: everything the tool prints as text (not JSON) that
// comes from outside the tool -- file and directory names, tag names and
// values, layer and attribute names, plug-in paths, messages and details --
// is passed through printable() first, so that a line feed cannot split a
// row and an escape sequence never reaches the terminal. JSON output is
// never escaped this way: it carries the exact text.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "TERVASpatialAgentFileInterface.h"

namespace agentfile_tool {

// The process exit codes.
enum ExitCode : int {
    kExitOk = 0,          // every file was fine
    kExitFileFailed = 1,  // at least one file failed to load, check or save
    kExitUsage = 2,       // the command line is wrong
};

// Options given before the subcommand, shared by all subcommands: one
// object for the process (toolOptions()), which main declares on its
// command line and fills while parsing it, before any subcommand runs.
struct ToolOptions {
    // --verbose: say which plug-ins are loaded and what each registered.
    bool verbose = false;
};
ToolOptions& toolOptions();

// A subcommand: its part of the command line and what runs it. `run`
// returns the exit code.
struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

// `text` with its control characters written as escapes, as "ls -b" does:
//   \\ for a backslash (on Windows, where it separates directories, a
//   backslash is kept as it is);
//   \a \b \t \n \v \f \r for BEL, BS, HT, LF, VT, FF and CR;
//   \ooo (three octal digits) for every other byte 0x00-0x1F and for DEL
//   (ESC is \033), for each of the two UTF-8 bytes of a C1 control
//   (U+0080-U+009F: \302\233 for U+009B) and for a byte that is not part of
//   valid UTF-8.
// Everything else (printable ASCII and valid UTF-8) is kept as it is, so
// the result is valid UTF-8 without control characters and reads back
// unambiguously.
std::string printable(const std::string& text);
// Appends printable() of the `size` bytes at `text` to `out`.
void appendPrintable(std::string& out, const char* text, size_t size);
// The most bytes printable() makes of one byte.
constexpr size_t kPrintableMostPerByte = 4;
// Writes printable() of the `size` bytes at `text` at `to`, which has room
// for kPrintableMostPerByte * size bytes; returns the end of what it wrote.
char* writePrintable(char* to, const char* text, size_t size);

// The number of terminal columns UTF-8 text takes: East Asian wide and
// full-width characters count two, combining marks, format characters and
// other zero-width ones none, every other character one. Text that is not
// valid UTF-8 counts a column per byte that is no continuation byte.
size_t displayWidth(const std::string& text);

// displayWidth(printable(text)), without the copy for printable ASCII.
size_t shownWidth(const char* text);

// The one table printer of the tool's text output: columns two blanks
// apart, each as wide as its widest cell in terminal columns (displayWidth),
// the last column not padded, no blanks at the ends of lines. Cells are
// printed as given: escape them first (printable).
//
// The widths come first, either from all rows at once (printTable) or
// column by column (widen), so that a caller may print rows as it makes them
// after one pass that only measures.
class TextTable {
public:
    // Makes column `column` at least `width` columns wide.
    void widen(size_t column, size_t width);
    void widen(const std::vector<std::string>& cells);

    // Where column `column` starts on a line (the widths so far).
    size_t columnStart(size_t column) const;

    // Prints one row on standard output.
    void print(const std::vector<std::string>& cells) const;
    // Appends the line that print() prints, its line break included, to
    // `line`.
    void appendRow(std::string& line, const std::vector<std::string>& cells) const;

private:
    std::vector<size_t> widths_;
};

// Prints `rows` (the first is the heading) through one TextTable.
void printTable(const std::vector<std::vector<std::string>>& rows);

// Loads the agent file `path` through the library ("-" is standard input).
// On failure reports it on standard error (see reportLoadFailure) and
// returns null.
std::unique_ptr<TERVAPP_3_12_0::TERVASpatialAgentFileInterface> loadAgentFile(
    const std::string& path);

// True when `path` names a regular file (through symbolic links); false for
// "-", pipes, FIFOs, devices and what does not exist.
bool isRegularInput(const std::string& path);

// Reports a failed load or save on standard error as "PATH:LINE: CODE:
// text", or as "PATH: CODE: text" when `line` is 0 (the file could not be
// opened, or the failure belongs to no line); a non-empty `detail` (the
// system's reason) follows the text after ": ".
void reportLoadFailure(const std::string& path, unsigned long line, long status,
                       const std::string& detail = "");

// Reports a warning on standard error as "PATH: warning: text".
void reportWarning(const std::string& path, const std::string& text);

// Layers whose file list is empty. A loaded record always has at least one
// file, except when its wildcard File entry matched nothing; such a layer
// has no data and cannot be written back.
bool hasNoFiles(const TERVAPP_3_12_0::TERVASpatialAgentFileRecord& record);

// The layer name of a record, or "" when it has none.
std::string layerName(const TERVAPP_3_12_0::TERVASpatialAgentFileRecord& record);

// Sets the signal dispositions the tool runs with (Signals.cpp): SIGXFSZ
// ignored, so that an over-size write fails with a status; SIGINT and
// SIGTERM abandon the saves in progress before the tool ends.
void installSignalHandlers();

// The exit code paragraph of the help texts.
std::string exitCodeHelp();

// The subcommands, in the order "agentfile --help" lists them.
Command addCheckCommand(CLI::App& app);
Command addListCommand(CLI::App& app);
Command addFormatCommand(CLI::App& app);
Command addMapCommand(CLI::App& app);      // map.cpp
Command addQueryCommand(CLI::App& app);    // query.cpp
Command addRenderCommand(CLI::App& app);   // render.cpp
Command addFormatsCommand(CLI::App& app);  // formats.cpp
Command addServeCommand(CLI::App& app);    // serve.cpp

}  // namespace agentfile_tool
