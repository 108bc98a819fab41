// Rules for names that scripts and the spooler hand to the removal: a name
// that becomes part of a path, a key or a shell command must stay inside the
// folder, key or group it is meant for. Plain C++ on byte texts (double-byte
// aware through IsLeadByte), no windows.h, so the rules also build natively.
#pragma once

// A name made only of dots and blanks ("." and "..", but also "...", " " and
// ". .") is a dot name: Windows drops trailing dots and blanks, so it names
// the folder itself or the one above. Every rule below refuses dot names
// where it refuses "." and "..".
bool IsDotName(const char* name);

// A relative path below a folder of ours: not empty, not absolute ("\" or "/"
// first), no drive or stream (":"), no dot-name component. Separators are
// "\" and "/"; a trail byte 0x5C of a double-byte character is no separator.
bool IsConfinedRelativePath(const char* text);

// Whether text holds a character that has a meaning in a Program Manager
// command: "[", "]", "(", ")" or a double quote (trail bytes excepted).
bool HasCommandCharacter(const char* text);

// A group or item name of the Shortcuts list: a confined relative path with
// no command character.
bool IsSafeShortcutName(const char* text);

// A single folder name: not empty, no dot name, no "\", "/" or ":".
bool IsPlainFolderName(const char* text);

// A file name (name and extension) that names one file: not empty, not made
// only of dots and blanks ("." or ".." or "..."), no wildcard ("*" or "?").
bool IsSingleFileName(const char* nameAndExtension);

// A registry sub key below a root that removal may act on: after outer
// blanks and backslashes, not empty and no empty or dot-name component.
// wholeTree additionally asks for at least two components, so that a key
// directly below a root (such as "SOFTWARE") is never deleted with its tree
// or taken over.
bool IsRemovableSubKey(const char* subKey, bool wholeTree);
