// QV_INPUT=<file>: a script of timed input played as SDL events through the window's
// event drain, as the display's own events are, so whole-program runs can drive menus,
// the hero and mini-games without a person.
//
//   <frame> key <DIK name> down|up      e.g. "0 key RETURN down", "120 key W up"
//   <frame> button <0-3> down|up        DirectInput order: left, right, middle, extra
//   <frame> mouse <dx> <dy>
//   <frame> wheel <notches>
//   <frame> close
//
// The frame is the count of presented frames: 0 while the start-up dialogs are open.
// Lines are played when the event queue is next drained once their frame has come.
// Empty lines and lines starting with '#' are skipped; a bad line is reported on
// stderr and skipped. The file is opened as given, not through the data tree.
//
// While a script is loaded its lines are the only keyboard and mouse input, and the
// window keeps the keyboard focus whatever the display says: runs that share one display
// cannot take each other's keys when a new window there takes the focus.
#pragma once

union SDL_Event;

namespace qvplat {

// The device calls this once per Present: it moves the script's clock.
void NoteFramePresented();

// Loads the script named by QV_INPUT, once; later calls do nothing.
void LoadInputScriptFromEnvironment();

// True while a script is loaded: the event drain then ignores the display's keys,
// mouse and focus changes.
bool InputScriptLoaded();

// Hands the events of every line whose frame has come to `play` (called by the event
// drain after the display's own events).
void PlayDueInputLines(void (*play)(const SDL_Event&));

} // namespace qvplat

namespace qvplat::test {

// Replaces the script with this file (host path) and restarts the frame count; false
// when the file cannot be read.
bool LoadInputScript(const char* hostPath);
void ClearInputScript();
int PresentedFrames();

} // namespace qvplat::test
