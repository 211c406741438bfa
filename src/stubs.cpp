#include "stubs.h"

bool init_networking() {
    return false;
}

void stop_networking() {}

int32_t logic() {
    return 0;
}

int32_t mapedit() {
    return 0;
}

int32_t show_winner() {
    return 0;
}

int32_t network() {
    return 0;
}
