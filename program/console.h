// The driver's dialogue where it differs between Linux and Windows: reading the line of names, and
// keeping a window that the program opened.
#ifndef KORIDOK_PROGRAM_CONSOLE_H
#define KORIDOK_PROGRAM_CONSOLE_H

#include <string>

namespace koridok {

// Reads the line of file names from standard input into `line`, without its line end, as
// std::getline does; standard output is flushed first, so that the prompt shows before the program
// waits. On Windows a line typed at the console is read as wide characters and given in UTF-8, the
// encoding DatafromFile takes names in, so that names with accents open as typed. Returns false,
// with `line` empty, when the memory cannot hold the line.
bool ReadNamesLine(std::string& line);

// On Windows, when the program has a console window of its own, as when it is started by a
// double-click or a shortcut, and both standard input and standard output are that console: writes
// "A kilepeshez nyomja meg az Entert! " and waits until Enter, the end of the console input or the
// window's closing, since the window closes with the program and the results with it. In a shell's
// console, with a pipe or a redirection, and outside Windows, it does nothing.
void KeepOwnWindow();

}  // namespace koridok

#endif  // KORIDOK_PROGRAM_CONSOLE_H
