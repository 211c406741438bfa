// One tick of particle effects with a steady crowd of live particles, as a busy game view
// has them: fire on burning tiles, flames and smoke of explosions, dust and trails behind
// moving units, shields. Measured against the tick's budget: the whole game view (map,
// units, fire and 300 particles) should queue in under 0.5 ms, a fortieth of a 20 ms tick.
// Each iteration empties the queue, runs do_particles and makes up the dead particles.
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "settings.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

const particletype MIX[] = {P_FIRE,       P_FIRE,        P_FIRE,       P_SMOKE,    P_SMOKE,
                            P_FLAME,      P_DUST,        P_AIRTRAIL,   P_SEATRAIL, P_SHOTHIT,
                            P_SHIELDWAVE, P_SHIELDSPARK, P_SHIELDGLOW, P_REPAIR,   P_CASH};

void top_up(int live) {
    static int next = 0;
    while (static_cast<int>(p_effects.size()) < live) {
        const particletype t = MIX[next++ % (sizeof MIX / sizeof MIX[0])];
        create_particle(std::rand() % 760, std::rand() % 560, t);
    }
}

void BM_ParticleTick(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    global.screen_width = 800;
    global.screen_height = 600;
    worldmap.camera = _camera();
    glb.destroy();
    for (int i = 0; i < 41; ++i)
        glb.b.push_back(std::make_unique<gfx::Bitmap>(16, 16, gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f)));
    glb.size = 41;
    std::srand(7);
    clear_particles();
    drawqueue.reserve(500);
    top_up(live);
    std::size_t commands = 0;
    for (auto _ : state) {
        drawqueue.clear();
        do_particles();
        commands += drawqueue.size();
        top_up(live);
    }
    state.counters["commands_per_tick"] =
        static_cast<double>(commands) / static_cast<double>(state.iterations());
    clear_particles();
    glb.destroy();
}
BENCHMARK(BM_ParticleTick)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
