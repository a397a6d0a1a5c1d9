#pragma once
// Xlib ends the whole program on any protocol error it has no handler for. One such error
// is harmless and comes from SDL itself: while it waits for events, SDL wakes its own wait
// by sending an event to one of our windows, and a key handler that closes that window
// (S in the game-over window, Q) can destroy it before the server delivers the event.

// Installs, once, a handler that lets that error pass and hands every other to the handler
// it replaces. Called before SDL opens its displays, so that SDL, which puts back the
// handler it found when it closes them, puts back this one.
void IgnoreWakeupsToClosedWindows();
