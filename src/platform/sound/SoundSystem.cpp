#include "platform/sound/SoundSystem.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/sound/MidiFile.h"
#include "platform/sound/Sound.h"

namespace {

bool SameWord(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string> SplitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    words.emplace_back(text.substr(start, blank - start));
    if (blank == std::string_view::npos) return words;
    start = blank + 1;
  }
}

// The words match the pattern; a nullptr in the pattern takes any word.
bool Matches(const std::vector<std::string>& words, std::initializer_list<const char*> pattern) {
  if (words.size() != pattern.size()) return false;
  auto word = words.begin();
  for (const char* expected : pattern) {
    if (expected != nullptr && !SameWord(*word, expected)) return false;
    ++word;
  }
  return true;
}

// Writes text with its NUL into the caller's buffer, never past replyLength.
unsigned WriteReply(std::string_view text, char* reply, unsigned replyLength) {
  if (reply == nullptr) replyLength = 0;
  if (text.size() < replyLength) {
    std::memcpy(reply, text.data(), text.size());
    reply[text.size()] = '\0';
    return 0;
  }
  if (text.empty()) return 0;  // nothing to say and no room asked for it
  if (replyLength > 0) {
    std::memcpy(reply, text.data(), replyLength - 1);
    reply[replyLength - 1] = '\0';
  }
  return MCIERR_PARAM_OVERFLOW;
}

}  // namespace

SoundSystem::SoundSystem(AudioOutput& audio, std::function<std::uint32_t()> clock)
    : audio_(audio), clock_(std::move(clock)) {}

bool SoundSystem::PlaySound(const char* name) {
  if (name == nullptr) return false;
  if (*name != '\0' && audio_.PlayWave(name)) return true;
  audio_.PlayDefaultSound();
  return false;
}

unsigned SoundSystem::SendString(const char* command, char* reply, unsigned replyLength) {
  if (command == nullptr) return MCIERR_UNRECOGNIZED_COMMAND;
  const std::vector<std::string> words = SplitOnBlanks(command);
  const std::string& verb = words.front();
  const bool known = SameWord(verb, "open") || SameWord(verb, "status") || SameWord(verb, "play") ||
                     SameWord(verb, "close");
  if (!known) return MCIERR_UNRECOGNIZED_COMMAND;
  if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.empty(); })) {
    return MCIERR_UNRECOGNIZED_KEYWORD;  // a doubled, leading or trailing blank
  }

  if (Matches(words, {"open", nullptr, "type", "sequencer", "alias", nullptr})) {
    return Open(words[1], words[5], reply, replyLength);
  }
  if (Matches(words, {"status", nullptr, "mode"})) {
    return IsOpenAlias(words[1]) ? Status(reply, replyLength) : MCIERR_INVALID_DEVICE_NAME;
  }
  if (Matches(words, {"play", nullptr, "from", "0"})) {
    return IsOpenAlias(words[1]) ? Play(reply, replyLength) : MCIERR_INVALID_DEVICE_NAME;
  }
  if (Matches(words, {"close", nullptr})) {
    return IsOpenAlias(words[1]) ? Close(reply, replyLength) : MCIERR_INVALID_DEVICE_NAME;
  }
  return MCIERR_UNRECOGNIZED_KEYWORD;
}

bool SoundSystem::IsOpenAlias(const std::string& alias) const {
  return device_ && SameWord(device_->alias, alias);
}

unsigned SoundSystem::Open(const std::string& file, const std::string& alias, char* reply,
                           unsigned replyLength) {
  if (device_) return MCIERR_DEVICE_OPEN;
  // Only looked at, not opened: a FIFO in its place is refused by the read below, never
  // waited on.
  if (access(file.c_str(), R_OK) != 0) return MCIERR_FILE_NOT_FOUND;
  const std::optional<std::uint32_t> length = MidiFileDurationMs(file);
  if (!length) return MCIERR_INVALID_FILE;
  if (!audio_.LoadMusic(file)) return MCIERR_HARDWARE;
  device_ = Device{alias, *length, false, 0};
  return WriteReply("", reply, replyLength);
}

unsigned SoundSystem::Status(char* reply, unsigned replyLength) {
  // The synthesizer's own end-of-tune report comes late or never, so the tune's length
  // from the file decides: against how much of it the output has played where it can
  // tell (a process stopped for a while has played nothing meanwhile), else the clock.
  if (device_->playing) {
    const std::optional<bool> played = audio_.MusicPlayedFor(device_->lengthMs);
    if (played ? *played : clock_() - device_->startedAt >= device_->lengthMs) device_->playing = false;
  }
  return WriteReply(device_->playing ? "playing" : "stopped", reply, replyLength);
}

unsigned SoundSystem::Play(char* reply, unsigned replyLength) {
  device_->playing = audio_.PlayMusicFromStart();
  if (!device_->playing) return MCIERR_HARDWARE;
  device_->startedAt = clock_();
  return WriteReply("", reply, replyLength);
}

unsigned SoundSystem::Close(char* reply, unsigned replyLength) {
  audio_.UnloadMusic();
  device_.reset();
  return WriteReply("", reply, replyLength);
}
