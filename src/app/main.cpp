#include "app/main.h"

#include <memory>

#include "app/run_program.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/run_end.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/steady_tick.h"

namespace breltomi::app {
namespace {

// The run's terminal, which starts the tone generator's thread when the
// program first waits for input, with its first prompt out: making the
// thread (and the thread's loading of the sound libraries beside the
// program's own start) then costs the prompt nothing. The tunes come only
// after input.
class StartsToneOnFirstRead final : public platform::Terminal {
 public:
  StartsToneOnFirstRead(platform::Terminal& terminal, platform::AudioTone& tone)
      : terminal_(terminal), tone_(tone) {}

  bool input_is_console() const override { return terminal_.input_is_console(); }
  bool output_is_console() const override { return terminal_.output_is_console(); }
  bool output_is_terminal() const override { return terminal_.output_is_terminal(); }
  std::optional<platform::OutputFailure> write(std::string_view bytes) override {
    return terminal_.write(bytes);
  }
  void write_error_line(std::string_view line) override { terminal_.write_error_line(line); }
  platform::ReadResult read_byte(int timeout_ms) override {
    tone_.start();
    return terminal_.read_byte(timeout_ms);
  }
  bool wait_readable(int timeout_ms) override {
    tone_.start();
    return terminal_.wait_readable(timeout_ms);
  }
  bool input_buffered() const override { return terminal_.input_buffered(); }
  platform::TerminalChanges take_changes() override { return terminal_.take_changes(); }
  platform::ScreenSize size() const override { return terminal_.size(); }
  void set_label_row(bool shown) override { terminal_.set_label_row(shown); }

 private:
  platform::Terminal& terminal_;
  platform::AudioTone& tone_;
};

}  // namespace

int main_entry(const platform::StandardStreams& streams) {
  // Given back when the run has ended, after the music and the console.
  const std::unique_ptr<platform::Terminal> terminal = platform::system_terminal(streams);
  return main_entry(*terminal);
}

int main_entry(platform::Terminal& terminal) {
  // The audio device opens on the tone generator's own thread, started at
  // the first wait for input, so nothing here delays the first prompt.
  platform::AudioTone tone({.start_later = true});
  StartsToneOnFirstRead run_terminal(terminal, tone);
  const std::unique_ptr<platform::FileSystem> files = platform::system_files();
  platform::SteadyTick tick;
  return main_entry({run_terminal, *files, platform::system_clock(), tick, tone});
}

int main_entry(const RunServices& services) {
  console::Console console(services.terminal, services.files, services.clock);
  try {
    music::Music music(services.tick, services.tone, console.screen);
    return console::run_until_end(console, &music, [&] { run_program(console, music); });
  } catch (const console::RunEnd& at_start) {
    // The note queue failed: nothing plays yet.
    return console::end_run(console, nullptr, at_start);
  }
}

}  // namespace breltomi::app
