// Reading the selected configuration file (Allegro's set_config_file): the
// settings and the unit and army tables both read from it.
#pragma once

#include <cstdint>
#include <string>

// A text of the selected configuration file, copied at once: Allegro hands
// out pointers into its own buffers.
std::string config_string(const char* section, const char* key, const char* missing);

// A whole number of 32 bits of the selected configuration file, written as
// Allegro reads numbers (0x for hexadecimal, a leading 0 for octal) with
// nothing after it, in lo..hi. A missing key gives `missing`; so does any
// other value, with the log line "<what> = <value> is not a whole number,
// using <missing>" or "<what> = <value> lies outside <lo> to <hi>, using
// <missing>".
int32_t config_number(const char* section, const char* key, const std::string& what,
                      int32_t missing, int32_t lo, int32_t hi);
