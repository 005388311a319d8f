/*
 * Each operation turns a channel number into its record in the console and passes that record,
 * with the console's file system, to the output file functions. The record's open flag decides the
 * outcome: opening needs it clear, selecting needs it set, and closing does nothing without it.
 */
#include "console/channels.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/output_file.h"

namespace breltomi::console {
namespace {

// The record of a channel number, or null when the program keeps none for it.
OutputFile* record_of(Console& console, int channel) {
  if (channel == 2) return &console.channel_2;
  return nullptr;
}

bool valid_channel(int channel) {
  return channel >= 1 && channel <= 255;
}

}  // namespace

void open_output_file(Console& console, const std::string& name, int channel,
                      SourceLocation where) {
  if (!valid_channel(channel) || name.empty())
    fatal_error(ErrorCode::bad_file_name_or_number, where);
  OutputFile* file = record_of(console, channel);
  // fatal_error does not return, so the record can be dereferenced below; channel 3 passes the
  // range check and ends here.
  if (file == nullptr) fatal_error(ErrorCode::bad_file_name_or_number, where);
  if (file->open) fatal_error(ErrorCode::file_already_open, where);
  open_output(console.files, *file, name, where);
}

void select_output_file(Console& console, int channel, SourceLocation where) {
  OutputFile* file = valid_channel(channel) ? record_of(console, channel) : nullptr;
  if (file == nullptr || !file->open) fatal_error(ErrorCode::bad_file_name_or_number, where);
  // Printing names its target itself; selecting only checks the channel.
}

void close_output_file(Console& console, int channel, SourceLocation where) {
  // Numbers out of range become null too, so closing channel 0 returns quietly instead of ending
  // the run.
  OutputFile* file = valid_channel(channel) ? record_of(console, channel) : nullptr;
  if (file == nullptr || !file->open) return;
  close_output(console.files, *file, where);
}

void close_all_output_files(Console& console) {
  // Bypasses record_of, so a further record would have to be closed here as well.
  OutputFile& file = console.channel_2;
  if (file.open) close_output_silently(console.files, file);
}

}  // namespace breltomi::console
