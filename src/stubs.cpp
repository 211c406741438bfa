#include "stubs.h"

#include "settings.h"

bool init_networking() {
    return false;
}

void stop_networking() {}

int32_t logic() {
    return STATUS_MENU;
}

int32_t mapedit() {
    return STATUS_MENU;
}

int32_t show_winner() {
    return STATUS_MENU;
}

int32_t network() {
    return STATUS_MENU;
}
