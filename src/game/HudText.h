// Text layout of the on-screen display: subtitle lines, head-label lines, hint lines
// and the countdown. Pure functions over fixed buffers; every line is terminated and
// cut to its buffer.
#pragma once

#include <cstddef>

constexpr int kSubtitleLines = 3;
constexpr int kSubtitleLineSize = 256;
constexpr int kSubtitleSplit = 61; // a longer text breaks at the last blank at or before it
constexpr int kLabelLines = 10;
constexpr int kLabelLineSize = 40;
constexpr int kLabelWidth = 38;
constexpr int kHintLinesPerHint = 3;
constexpr int kHintLineSize = 64;
constexpr int kHintPiece = 62;

// Splits a subtitle into up to three lines (unused lines empty); returns the number of
// lines written (1..3; 0 for an empty text). A text with no blank in its first 62
// characters stays one line. Each continuation line starts with the blank it broke at.
int SplitSubtitle(const char* text, char (&lines)[kSubtitleLines][kSubtitleLineSize]);

// Word-wraps a head label: '*' reads as a blank, leading and repeated blanks are
// dropped, lines hold at most 38 characters (a longer word is broken at 39). Returns
// the number of non-empty lines (0..10); lines past ten are dropped.
int WrapLabel(const char* text, char (&lines)[kLabelLines][kLabelLineSize]);

// Wraps a formatted hint into at most three lines of at most 62 characters of text;
// the second and third line begin with a blank. Returns the number of lines (0..3).
int WrapHint(const char* text, char (&lines)[kHintLinesPerHint][kHintLineSize]);

// "mm:ss" of whole seconds, each part two digits below 10 ("0%i").
void FormatCountdown(int seconds, char* out, std::size_t size);

// Copies a text with every '*' turned into a blank (the caller's text is left as it is).
void CopyWithoutStars(char* out, std::size_t size, const char* text);

// The name of the first key bound to a command (slot 0, else slot 1); "" when none.
const char* BoundKeyName(int command);
