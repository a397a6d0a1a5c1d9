#pragma once
// The multimedia calls the game makes: WAV sound effects and the MIDI sequencer.
#include <cstdint>

#include "platform/Backend.h"

constexpr unsigned SND_ASYNC = 1;

// Plays a WAV file (looked up in the current folder) in the background, cutting off
// the sound still playing; a file that cannot be played gives the default sound.
BOOL sndPlaySoundA(const char* name, unsigned flags);

// Error codes of mciSendStringA; 0 is success.
constexpr unsigned MCIERR_UNRECOGNIZED_KEYWORD = 259;  // a known command in a form we do not take
constexpr unsigned MCIERR_UNRECOGNIZED_COMMAND = 261;  // no such command
constexpr unsigned MCIERR_HARDWARE = 262;              // no sound output, or it refused the tune
constexpr unsigned MCIERR_INVALID_DEVICE_NAME = 263;   // no device open under that alias
constexpr unsigned MCIERR_DEVICE_OPEN = 265;           // the one sequencer is already open
constexpr unsigned MCIERR_PARAM_OVERFLOW = 268;        // the reply did not fit: it was cut short
constexpr unsigned MCIERR_FILE_NOT_FOUND = 275;
constexpr unsigned MCIERR_INVALID_FILE = 296;          // not a standard MIDI file

// Sends a command string to the MIDI sequencer; 0 on success, an error code otherwise.
// Understands "open <file> type sequencer alias <alias>", "status <alias> mode",
// "play <alias> from 0" and "close <alias>": words separated by single blanks, the
// keywords and the alias in any case. Status replies "stopped" or "playing"; the other
// commands reply with an empty string. The reply goes into reply, never more than
// replyLength bytes, its terminating NUL included: a reply too long for it is cut short
// (nothing at all when replyLength is 0) and the result is MCIERR_PARAM_OVERFLOW.
// A command to an alias that is not open does nothing, not even to the reply.
unsigned mciSendStringA(const char* command, char* reply, unsigned replyLength, int callback);

// The backend whose audio output and clock the two calls use; nullptr: none, and the calls
// fail quietly. The forms runtime binds the running application's backend when an
// Application starts and when it ends. Forgets the open sequencer device.
void BindSound(Backend* backend);

// Forgets the open sequencer device, staying bound to the same backend. It does not touch
// the audio output, which may already be gone.
void ResetSound();
