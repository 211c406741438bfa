// The partner of idle_menu_cpu.sh: a bare Allegro GL loop that draws one full-screen picture
// (a PNG given as the argument, as a single texture) and shows it, 50 frames a second, until
// it is killed. It does what any game that redraws its still screen every frame does, and no
// more, so an idle screen of ours is held to its cost.
#include <semaphore.h>

#include <GL/gl.h>
#include <alleggl.h>
#include <allegro.h>
#include <loadpng.h>

#include <cstdio>
#include <vector>

namespace {

sem_t tick;

void on_timer() {
    sem_post(&tick);
}
END_OF_FUNCTION(on_timer)

int pow2(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_gl_loop PICTURE.png\n");
        return 2;
    }
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0 || install_timer() != 0 ||
        install_allegro_gl() != 0)
        return 1;
    register_png_file_type();
    set_color_depth(32);
    allegro_gl_clear_settings();
    allegro_gl_set(AGL_COLOR_DEPTH, 32);
    allegro_gl_set(AGL_Z_DEPTH, 8);
    allegro_gl_set(AGL_DOUBLEBUFFER, 1);
    allegro_gl_set(AGL_WINDOWED, TRUE);
    allegro_gl_set(AGL_REQUIRE, AGL_DOUBLEBUFFER | AGL_WINDOWED);
    allegro_gl_set(AGL_SUGGEST, AGL_COLOR_DEPTH | AGL_Z_DEPTH);
    const int W = 800, H = 600;
    if (set_gfx_mode(GFX_OPENGL_WINDOWED, W, H, 0, 0) != 0) return 1;
    set_window_title("bare_gl_loop");

    BITMAP* pic = load_bitmap(argv[1], nullptr);
    if (!pic) {
        std::fprintf(stderr, "can't load %s\n", argv[1]);
        return 1;
    }
    // Uploaded by hand as RGBA, into a power-of-two texture as old GL wants; drawn 1:1, so
    // nearest sampling shows it exactly.
    const int tw = pow2(pic->w), th = pow2(pic->h);
    std::vector<unsigned char> px(static_cast<size_t>(tw) * th * 4, 0);
    for (int y = 0; y < pic->h; ++y)
        for (int x = 0; x < pic->w; ++x) {
            const int c = getpixel(pic, x, y);
            unsigned char* p = &px[(static_cast<size_t>(y) * tw + x) * 4];
            p[0] = getr32(c);
            p[1] = getg32(c);
            p[2] = getb32(c);
            p[3] = 255;
        }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const float u = static_cast<float>(pic->w) / tw, v = static_cast<float>(pic->h) / th;
    destroy_bitmap(pic);

    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, W, H, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    sem_init(&tick, 0, 0);
    LOCK_FUNCTION(on_timer);
    install_int_ex(on_timer, BPS_TO_TIMER(50));
    for (;;) {
        while (sem_wait(&tick) != 0) {
        }
        // The picture covers the whole window, so no clear is needed.
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(u, 0);
        glVertex2f(W, 0);
        glTexCoord2f(u, v);
        glVertex2f(W, H);
        glTexCoord2f(0, v);
        glVertex2f(0, H);
        glEnd();
        allegro_gl_flip();
    }
}
END_OF_MAIN()
