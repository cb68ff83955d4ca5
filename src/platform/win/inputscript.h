// QV_INPUT=<file>: a script of timed input played through the real SDL event queue,
// so whole-program runs can drive menus, the hero and mini-games without a person.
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
#pragma once

namespace qvplat {

// The device calls this once per Present: it moves the script's clock.
void NoteFramePresented();

// Loads the script named by QV_INPUT, once; later calls do nothing.
void LoadInputScriptFromEnvironment();

// Pushes the events of every line whose frame has come (called by the event drain).
void PlayDueInputLines();

} // namespace qvplat

namespace qvplat::test {

// Replaces the script with this file (host path) and restarts the frame count; false
// when the file cannot be read.
bool LoadInputScript(const char* hostPath);
void ClearInputScript();
int PresentedFrames();

} // namespace qvplat::test
