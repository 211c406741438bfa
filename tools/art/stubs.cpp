/*
 * Gives three of the picture generators empty bodies, so calling them draws and saves nothing.
 */
#include "tools/art/art.h"
namespace art {
void make_screens(const Env&) {}
void make_stats(const Env&) {}
void make_portraits(const Env&) {}
}
