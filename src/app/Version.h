// The program's version text, shown by the console and the display's debug lines.
#pragma once

inline constexpr const char* kProgramVersionText = " ver 1.18, 12 I 2009.";
