// The debug log: one line per call to "qfdebug.txt" in the working directory
// (never written through a link, nor to anything but a regular file),
// echoed to standard error. The text "-CLEAR-" empties the log.
#pragma once

#include <string>

void qfdebug(const std::string& text);
void qfdebug(const char* text);
void qfdebug(int value);
void qfdebug(float value);
// Doubles are logged as single precision; without this overload a double
// argument would be ambiguous between the int and float forms.
void qfdebug(double value);
