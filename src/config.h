// Reading the selected configuration file (Allegro's set_config_file): the
// settings and the unit and army tables both read from it.
#pragma once

#include <string>

// A text of the selected configuration file, copied at once: Allegro hands
// out pointers into its own buffers.
std::string config_string(const char* section, const char* key, const char* missing);
