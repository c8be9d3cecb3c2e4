/*
 * Keeps the command words in one constant table and uses it to look a command up, explain it and
 * run it. runCommand finds the entry for the first word: an entry with run does its own work and
 * gives the exit status, while one with prepare first turns its arguments into work, which
 * runOnDigitizer then runs on the opened instrument. The help comes from the same entries:
 * commandsUsage sets each usage and summary in two columns by way of splitWords and wrapHelpWords,
 * and commandUsage gives one entry in full.
 */
#include "app/commands.h"

#include <algorithm>
#include <iostream>

#include "app/acquire_command.h"
#include "app/diff_command.h"
#include "app/history_command.h"
#include "app/init_command.h"
#include "app/measure_command.h"
#include "app/poll_command.h"
#include "app/settings_command.h"
#include "app/standard_output.h"
#include "app/view_command.h"

namespace dq {
namespace {

// options.command holds the word help itself, so size 1 means no argument and size 2 one command
// name. Help that was asked for goes to standard output and gives 1 when it cannot be written.
int runHelp(const CommandLine& options) {
  if (options.command.size() == 1) {
    return printStandardOutput(options, usageText()) ? 0 : 1;
  }
  // Only exactly one name is looked up. With two or more the pointer stays null without a search,
  // so both mistakes share the branch below.
  const CommandSpec* command =
      options.command.size() == 2 ? findCommand(options.command[1]) : nullptr;
  if (command == nullptr) {
    // The size tells the two mistakes apart again: "help foo" reports the unknown command 'foo',
    // "help view diff" reports too many arguments. The message and the usage go to standard error,
    // so a script that reads standard output gets nothing from a refused call.
    std::cerr << "dq2270: help takes one command name: "
              << (options.command.size() == 2 ? "unknown command '" + options.command[1] + "'"
                                              : std::string("too many arguments"))
              << "\n"
              << usageText();
    return 2;
  }
  return printStandardOutput(options, commandUsage(*command)) ? 0 : 1;
}

// What every command that talks to the DQ2270 shares.
#define DQ_INSTRUMENT_NOTES                                                           \
  "  The DQ2270 is opened as the program's start-up opens it (--gpib, --address,\n"   \
  "  --trace apply). Nothing is asked and the terminal is not used. A failure is\n"   \
  "  one line on standard error and exit status 1; bad arguments exit 2; SIGINT or\n" \
  "  SIGTERM ends the transfer in progress, clears the device and exits 130 or 143.\n"

// Each line of a usage text fits an 80-column terminal.
constexpr CommandSpec kCommands[] = {
    {"help", "help [COMMAND]", "prints this text, or the usage of one command", "", runHelp},
    {"view", "view FILE [--ref REF]",
     "shows a saved waveform file in the graph, without the instrument",
     "  FILE is a waveform file as S in the graph saves it (C:\\DQ22WFM1.CSV, ...). The\n"
     "  key help page comes first, then the graph with its cursors, zoom, readouts,\n"
     "  dots or vectors, as menu choice 7 shows it; S saves it again, F12 writes a\n"
     "  picture. --ref REF starts with the waveform file REF held as the reference\n"
     "  trace (r). Enter or Esc ends the program (status 0). No instrument is opened;\n"
     "  --gpib is not needed. A file that is not a waveform file is refused with\n"
     "  FILE:LINE: reason (status 2), one that cannot be read with its cause\n"
     "  (status 1). FILE - reads the file from standard input; the keys then come from\n"
     "  the terminal.\n",
     runView},
    {"measure", "measure FILE [--points A:B] [--json]",
     "measures a waveform file as m in the graph measures between its cursors",
     "  The whole record, or the points A to B (indexes 0 to 511, A below B); see\n"
     "  docs/measurements.md. Prints one line per measurement (\"Vpp 199.2 mV\", ...,\n"
     "  \"Period 1.000 ms\"), or with --json one object with the keys file, points, n,\n"
     "  min, max, peak_to_peak, mean, rms, ac_rms, area, rising_edges,\n"
     "  falling_edges, rise_time, fall_time, period and frequency (volts, seconds,\n"
     "  hertz; null where a value is not defined). No instrument is opened. A file\n"
     "  that is not a waveform file is refused with FILE:LINE: reason (status 2),\n"
     "  one that cannot be read with its cause (status 1).\n",
     runMeasure},
    {"acquire", "acquire atc|average N [OPTION...]",
     "acquires waveforms (menu choices 5 and 6) into files",
     "  An ATC record, or an average of N records (N 1, 2, 4, 8, 16, 32 or 64),\n"
     "  written as a waveform file (docs/waveform-file.md). The options:\n"
     "    --ground            a ground reference first, as menu choice 4 with Y; the\n"
     "                        files record its level\n"
     "    -o FILE             writes to FILE through a temporary file, so that no\n"
     "                        partial file is ever left; - (the default) is standard\n"
     "                        output. A record that cannot be written is kept in\n"
     "                        $TMPDIR (or /tmp) as dq2270-unsaved-*.csv, named in\n"
     "                        the failure line\n"
     "    --count K           K acquisitions; FILE must then contain {n}, replaced by\n"
     "                        1 to K ({n:04}: 0001); a failed one stops the series\n"
     "                        (the files written stay)\n"
     "    --interval SECONDS  from the start of one acquisition to the start of the\n"
     "                        next (default 0)\n"
     "    --timeout SECONDS   ends a completion wait after that long (default: no\n"
     "                        limit)\n"
     "    --measure           after each record written, its measurements (as\n"
     "                        dq2270 measure FILE --json gives them) as one line on\n"
     "                        standard output; needs -o FILE\n"
     "  While standard error is a terminal, it shows \"acquired 3 of 10\".\n" DQ_INSTRUMENT_NOTES,
     nullptr, prepareAcquireCommand},
    {"diff", "diff A B [--tolerance VOLTS] [--json]",
     "compares two waveform files point by point in volts",
     "  A and B are waveform files (docs/waveform-file.md) of the same seconds per\n"
     "  point, each in volts by its own scale factors and ground level. Prints\n"
     "  max_abs_diff (the largest difference, B minus A, without its sign), its index\n"
     "  and rms_diff over the 512 points, one NAME VALUE line each, or with --json one\n"
     "  object. Exit status 0 when max_abs_diff is at most --tolerance VOLTS (default\n"
     "  0: the same volts at every point), 1 when larger, 2 for any trouble: bad\n"
     "  arguments, a file that cannot be read or is not a waveform file, other time\n"
     "  scales.\n",
     runDiff},
    {"history", "history", "lists the acquired records kept in the history",
     "  Every record that an acquisition reads (menu choices 4, 5 and 6, acquire) is\n"
     "  kept as a waveform file in $XDG_STATE_HOME/dq2270/history (without it,\n"
     "  ~/.local/state/dq2270/history): 000001.csv, 000002.csv, ..., the newest 200\n"
     "  (--history N) kept. One line each, oldest first: PATH  TIME  KIND. The graph's\n"
     "  [ and ] step through them.\n",
     runHistory},
    {"poll", "poll [--json]", "serial-polls the three units, as menu choice 2 does",
     "  Prints one line per unit (\"mainframe 0\", \"vertical 0\", \"timebase 0\"), or\n"
     "  with --json one object: {\"mainframe\": 0, \"vertical\": 0, \"timebase\": 0}.\n"
     "  Every command starts with a device clear, which clears the status bytes: a\n"
     "  poll after another command shows zeros, not the completion byte (82) it "
     "left.\n" DQ_INSTRUMENT_NOTES,
     nullptr, preparePollCommand},
    {"init", "init [--timeout SECONDS]", "runs the CRT defect removal, as menu choice 3 does",
     "  Waits for the DQ2270 to report completion: until it does, after three failed\n"
     "  polls in a row, or after --timeout SECONDS when given (no limit "
     "otherwise).\n" DQ_INSTRUMENT_NOTES,
     nullptr, prepareInitCommand},
    {"settings", "settings store|recall FILE",
     "stores or recalls the units' settings (menu choice 1)",
     "  FILE is a path of this computer (not a DOS path) and holds the three lines of\n"
     "  a settings file, byte for byte as menu choice 1 writes them; a recall reads\n"
     "  FILE whole and sends nothing from a file of another form (FILE:LINE: reason,\n"
     "  status 2). A store replaces FILE only once all three answers have arrived; a\n"
     "  file that cannot be used is one line, \"dq2270: FILE: cause\", and exit status\n"
     "  1.\n" DQ_INSTRUMENT_NOTES,
     nullptr, prepareSettingsCommand},
};

#undef DQ_INSTRUMENT_NOTES

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and keeps the
// order in which the usage text lists the commands.
std::span<const CommandSpec> commands() {
  return kCommands;
}

// Compares the whole name, case included, in table order. The pointer is into the constant table
// and needs no freeing; it is null for a word that no entry has, which callers taking a name from
// the user must check.
const CommandSpec* findCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Runs of blanks give no empty words. For "a  b" the first word ends at 1, the next search starts
// at 2 and finds a blank right there, so nothing is added, and the one from 3 finds "b". An empty
// text gives an empty list.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without another blank, find gives npos, the largest value; the minimum turns it into the end
    // of the text, so the last word is taken whole.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    // Steps over the blank. After the last word this is one past the size, which ends the loop.
    start = end + 1;
  }
  return words;
}

// Fills lines greedily: a word goes on the current line while it fits, else it starts a new one.
// The lead is copied as it stands and never broken, and the first word follows it without an added
// blank, so the caller must end the lead at the column where the words begin.
std::string wrapHelpWords(const std::string& lead, const std::vector<std::string>& words,
                          std::size_t indent) {
  std::string text = lead;
  const std::size_t lastLine = lead.rfind('\n');
  // Only what follows the lead's last line end counts towards the width. A lead of 23 characters,
  // a line end and 20 blanks has size 44 with the line end at 23, so the column is 44 - 23 - 1 =
  // 20.
  std::size_t column = lastLine == std::string::npos ? lead.size() : lead.size() - lastLine - 1;
  bool lineEmpty = true;  // no word on the line yet: the lead or the indent only
  for (const std::string& word : words) {
    // The 1 is the blank before the word. At column 74 a word of 5 letters ends exactly at 80 and
    // stays; one of 6 would reach 81 and wraps. An empty line is never wrapped, so a word too long
    // for any line does not leave a blank line before it.
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    lineEmpty = false;
  }
  return text;
}

std::string commandsUsage() {
  std::string text = "commands:\n";
  for (const CommandSpec& command : kCommands) {
    std::string lead = "  " + std::string(command.usage);
    // The summary starts in column 20. "  help [COMMAND]" is 16 long and gets 4 blanks; "  view
    // FILE [--ref REF]" is 23 long, so its summary moves to the next line. A lead of exactly 20
    // moves down too, since no blank would be left between the columns.
    lead += lead.size() < kHelpIndent ? std::string(kHelpIndent - lead.size(), ' ')
                                      : "\n" + std::string(kHelpIndent, ' ');
    text += wrapHelpWords(lead, splitWords(command.summary), kHelpIndent) + "\n";
  }
  return text;
}

// The details bring their own indents and line ends, so none is added after them; with empty
// details, as help has, the text still ends in the summary's line end.
std::string commandUsage(const CommandSpec& command) {
  return "usage: dq2270 [OPTION...] " + std::string(command.usage) + "\n  " +
         std::string(command.summary) + "\n" + std::string(command.details);
}

// options.command must hold at least one word and the first must be in the table, because neither
// is tested here.
int runCommand(const CommandLine& options) {
  const CommandSpec* command = findCommand(options.command.front());
  // An entry fills either run or prepare. Those with prepare have a null run, so prepare has to be
  // tested first.
  if (command->prepare == nullptr) return command->run(options);
  const PreparedCommand prepared = command->prepare(options);
  // Empty work means the arguments already settled the outcome: 0 after a printed --help, 2 after
  // a refusal. Returning here, before runOnDigitizer, means that no driver is opened for a
  // mistyped command.
  if (!prepared.work) return prepared.exitStatus;
  return runOnDigitizer(options, prepared.work);
}

}  // namespace dq
