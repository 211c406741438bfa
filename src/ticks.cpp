/*
 * Counts timer ticks atomically and posts a semaphore after each.
 */
#include "ticks.h"

std::atomic<int32_t> counter{0};
sem_t semaphore;

void timer_handler() {
    counter.fetch_add(1);
    sem_post(&semaphore);
}
