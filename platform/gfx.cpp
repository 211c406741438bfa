// The drawing layer's set-up, canvas and primitives.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <GL/glx.h>
#include <alleggl.h>
#include <allegro.h>

#include "platform/files.h"
#include "platform/gfx_internal.h"

namespace gfx {
namespace detail {

State& st() {
    static State s;
    return s;
}

void gl_colour(Rgba c) {
    glColor4f(c.r, c.g, c.b, c.a);
}

void gl_untextured() {
    changed();
    glDisable(GL_TEXTURE_2D);
}

void gl_textured(TexEnv env, Rgba tint) {
    changed();
    glEnable(GL_TEXTURE_2D);
    if (env == TexEnv::Modulate) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        return;
    }
    // rgb = tint.rgb * tint.a + texel.rgb * (1 - tint.a); a = texel.a * primary.a (opacity).
    GLfloat k[4] = {tint.r, tint.g, tint.b, tint.a};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, k);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void gl_delete_texture(unsigned tex, unsigned gen) {
    // A texture of an earlier screen died with its context; its name may be reused now.
    State& s = st();
    if (tex && s.screen && gen == s.gen && glXGetCurrentContext()) {
        GLuint t = tex;
        glDeleteTextures(1, &t);
    }
}

static void apply_blender() {
    if (st().blender == Blender::Additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

static void apply_clip() {
    State& s = st();
    if (!s.screen) return;
    if (s.target != nullptr || (!s.clip && !s.limit)) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // The clip box, cut to the limit when there is one.
    int x = 0, y = 0, w = 0, h = 0;
    bool boxed = false;
    auto cut = [&](int bx, int by, int bw, int bh) {
        bw = std::max(bw, 0);
        bh = std::max(bh, 0);
        if (!boxed) {
            x = bx, y = by, w = bw, h = bh;
            boxed = true;
            return;
        }
        const int nx = std::max(x, bx), ny = std::max(y, by);
        w = std::max(0, std::min(x + w, bx + bw) - nx);
        h = std::max(0, std::min(y + h, by + bh) - ny);
        x = nx, y = ny;
    };
    if (s.clip) cut(s.clip_x, s.clip_y, s.clip_w, s.clip_h);
    if (s.limit) cut(s.limit_box.x, s.limit_box.y, s.limit_box.w, s.limit_box.h);
    glEnable(GL_SCISSOR_TEST);
    // GL's scissor box counts rows from the bottom.
    glScissor(x, s.sh - (y + h), w, h);
}

// Frame buffer objects are reached through GLX: libGL needn't export them.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen;
    PFNGLDELETEFRAMEBUFFERSPROC del;
    PFNGLBINDFRAMEBUFFERPROC bind;
    PFNGLFRAMEBUFFERTEXTURE2DPROC texture;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status;
    PFNGLBLITFRAMEBUFFERPROC blit;
};
static FramebufferCalls fb; // set by make_canvas

template <class F> static bool gl_call(F& f, const char* name) {
    f = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    return f != nullptr;
}

static bool gl_has_framebuffers() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::atoi(version) >= 3) return true;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* name = "GL_ARB_framebuffer_object";
    const size_t n = std::strlen(name);
    for (const char* p = ext; p && (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The screen's canvas, bound for drawing and reading; without one (false) drawing goes to the
// back buffer.
static bool make_canvas(State& s) {
    if (!gl_has_framebuffers() || !gl_call(fb.gen, "glGenFramebuffers") ||
        !gl_call(fb.del, "glDeleteFramebuffers") || !gl_call(fb.bind, "glBindFramebuffer") ||
        !gl_call(fb.texture, "glFramebufferTexture2D") ||
        !gl_call(fb.status, "glCheckFramebufferStatus") || !gl_call(fb.blit, "glBlitFramebuffer"))
        return false;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.sw, s.sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    fb.gen(1, &fbo);
    fb.bind(GL_FRAMEBUFFER, fbo);
    fb.texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (fb.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fb.bind(GL_FRAMEBUFFER, 0);
        fb.del(1, &fbo);
        glDeleteTextures(1, &tex);
        return false;
    }
    s.canvas_fbo = fbo;
    return true;
}

} // namespace detail

using namespace detail;

// ---- Set-up -------------------------------------------------------------------------------

bool setup_program() {
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) return false;
    if (install_timer() != 0) return false;
    if (install_keyboard() != 0) return false;
    if (install_mouse() < 0) return false;
    return install_allegro_gl() == 0;
}

bool setup_screen(int w, int h, bool fullscreen, int colour_depth, int z_depth, int refresh) {
    State& s = st();
    changed();
    s.screen = false;
    s.canvas_fbo = 0;
    s.frame_tex = 0;
    s.frame_valid = false;
    allegro_gl_clear_settings();
    allegro_gl_set(AGL_COLOR_DEPTH, colour_depth);
    allegro_gl_set(AGL_Z_DEPTH, z_depth);
    allegro_gl_set(AGL_DOUBLEBUFFER, 1);
    allegro_gl_set(AGL_RENDERMETHOD, 1);
    allegro_gl_set(AGL_WINDOWED, fullscreen ? FALSE : TRUE);
    allegro_gl_set(AGL_REQUIRE, AGL_DOUBLEBUFFER | AGL_WINDOWED);
    allegro_gl_set(AGL_SUGGEST, AGL_COLOR_DEPTH | AGL_Z_DEPTH | AGL_RENDERMETHOD);
    // The GL window can't be made at Allegro's default depth of 8 bits.
    set_color_depth(colour_depth);
    request_refresh_rate(refresh);
    if (set_gfx_mode(fullscreen ? GFX_OPENGL_FULLSCREEN : GFX_OPENGL_WINDOWED, w, h, 0, 0) != 0)
        return false;
    ++s.gen;
    s.screen = true;
    s.sw = SCREEN_W;
    s.sh = SCREEN_H;
    s.target = nullptr;
    s.clip = false;
    s.blender = Blender::Alpha;
    s.aa = true;
    s.limit = false;
    make_canvas(s);

    glViewport(0, 0, s.sw, s.sh);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, s.sw, s.sh, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    apply_blender();
    glPointSize(2.0f);
    glLineWidth(1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    show_os_cursor(MOUSE_CURSOR_NONE);
    return true;
}

void close_screen() {
    State& s = st();
    changed();
    s.screen = false;
    s.sw = s.sh = 0;
    s.canvas_fbo = 0; // it dies with the context, its texture too
    s.frame_tex = 0;
    s.frame_valid = false;
    s.target = nullptr;
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
}

bool screen_up() {
    return st().screen;
}
int screen_width() {
    return st().screen ? st().sw : 0;
}
int screen_height() {
    return st().screen ? st().sh : 0;
}

// ---- Canvas -------------------------------------------------------------------------------

void fill_canvas(Rgba c) {
    if (gl_target()) {
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    Canvas cv;
    if (cpu_canvas(cv)) cpu_fill_rect(cv, 0.0f, 0.0f, cv.w, cv.h, c, false);
}

void present() {
    State& s = st();
    if (!s.screen) return;
    if (!s.frame_tex) {
        GLuint t = 0;
        glGenTextures(1, &t);
        s.frame_tex = t;
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The canvas's own format, so the copy is a plain one.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.sw, s.sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, s.frame_tex);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, s.sw, s.sh);
    s.frame_valid = true;
    if (s.canvas_fbo) {
        // The whole canvas goes to the window, whatever the clip.
        glDisable(GL_SCISSOR_TEST);
        fb.bind(GL_DRAW_FRAMEBUFFER, 0);
        fb.blit(0, 0, s.sw, s.sh, 0, 0, s.sw, s.sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    allegro_gl_flip();
    if (s.canvas_fbo) {
        fb.bind(GL_DRAW_FRAMEBUFFER, s.canvas_fbo);
        apply_clip();
    }
    changed();
}

unsigned long long frame_serial() {
    return st().serial;
}

bool still_shown(unsigned long long serial) {
    return gl_target() && st().serial == serial;
}

bool save_screenshot(const std::string& path) {
    State& s = st();
    if (!s.screen || !s.frame_valid) return false;
    const int w = s.sw, h = s.sh;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> gl(row * h);
    glBindTexture(GL_TEXTURE_2D, s.frame_tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    // GL's rows run bottom to top.
    std::vector<std::uint8_t> rows(gl.size());
    for (int y = 0; y < h; ++y) std::copy_n(&gl[(h - 1 - y) * row], row, &rows[y * row]);
    return files::write_png(path, w, h, rows, files::PngFormat::RGB).ok();
}

void set_clip(int x, int y, int w, int h) {
    State& s = st();
    s.clip = true;
    s.clip_x = x;
    s.clip_y = y;
    s.clip_w = w;
    s.clip_h = h;
    apply_clip();
}

void disable_clip() {
    st().clip = false;
    apply_clip();
}

bool canvas_kept() {
    return st().screen && st().canvas_fbo != 0;
}

void limit_drawing(int x, int y, int w, int h) {
    State& s = st();
    s.limit = true;
    s.limit_box = {x, y, w, h};
    apply_clip();
}

void unlimit_drawing() {
    st().limit = false;
    apply_clip();
}

void set_blender(Blender b) {
    st().blender = b;
    if (st().screen) apply_blender();
}
Blender blender() {
    return st().blender;
}

void set_antialiasing(bool on) {
    st().aa = on;
}
bool antialiasing() {
    return st().aa;
}

void render_to(Bitmap& target) {
    State& s = st();
    s.target = &target;
    s.clip = false;
    apply_clip();
}

void render_to_screen() {
    State& s = st();
    s.target = nullptr;
    s.clip = false;
    apply_clip();
}

// ---- Primitives ---------------------------------------------------------------------------

static void gl_quad(float x, float y, float w, float h) {
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
}

void rect_fill(float x, float y, float w, float h, Rgba c) {
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    if (gl_target()) {
        gl_untextured();
        gl_colour(c);
        glBegin(GL_QUADS);
        gl_quad(x, y, w, h);
        glEnd();
        return;
    }
    Canvas cv;
    if (cpu_canvas(cv)) cpu_fill_rect(cv, x, y, w, h, c, true);
}

void rect_outline(float x, float y, float w, float h, Rgba c, float lw) {
    if (!(w > 0.0f) || !(h > 0.0f) || !(lw > 0.0f)) return;
    if (w <= 2 * lw || h <= 2 * lw) {
        rect_fill(x, y, w, h, c);
        return;
    }
    // Four bands that don't overlap, so a translucent outline has no darker corners.
    rect_fill(x, y, w, lw, c);
    rect_fill(x, y + h - lw, w, lw, c);
    rect_fill(x, y + lw, lw, h - 2 * lw, c);
    rect_fill(x + w - lw, y + lw, lw, h - 2 * lw, c);
}

static Rgba lerp(Rgba a, Rgba b, float t) {
    return Rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t);
}

void rect_gradient(float x, float y, float w, float h, Rgba tl, Rgba tr, Rgba br, Rgba bl) {
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    if (gl_target()) {
        gl_untextured();
        glBegin(GL_QUADS);
        gl_colour(tl);
        glVertex2f(x, y);
        gl_colour(tr);
        glVertex2f(x + w, y);
        gl_colour(br);
        glVertex2f(x + w, y + h);
        gl_colour(bl);
        glVertex2f(x, y + h);
        glEnd();
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    int x0 = std::max(cv.x0, static_cast<int>(std::ceil(x - 0.5f)));
    int x1 = std::min(cv.x1, static_cast<int>(std::ceil(x + w - 0.5f)));
    int y0 = std::max(cv.y0, static_cast<int>(std::ceil(y - 0.5f)));
    int y1 = std::min(cv.y1, static_cast<int>(std::ceil(y + h - 0.5f)));
    for (int py = y0; py < y1; ++py) {
        float v = (py + 0.5f - y) / h;
        Rgba left = lerp(tl, bl, v), right = lerp(tr, br, v);
        for (int px = x0; px < x1; ++px) {
            Rgba k = lerp(left, right, (px + 0.5f - x) / w);
            cpu_blend(cv, px, py, k.r, k.g, k.b, k.a);
        }
    }
}

// The outline of a rounded rectangle, clockwise from the top-left corner's arc.
static std::vector<LineStrip::Pt> rounded_path(float x, float y, float w, float h, float r) {
    constexpr int ARC = 8;
    const float cx[4] = {x + r, x + w - r, x + w - r, x + r};
    const float cy[4] = {y + r, y + r, y + h - r, y + h - r};
    std::vector<LineStrip::Pt> pts;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= ARC; ++i) {
            // Angles clockwise on screen, starting at the left for the top-left corner.
            double a = M_PI + (k + static_cast<double>(i) / ARC) * (M_PI / 2);
            pts.push_back({static_cast<float>(cx[k] + r * std::cos(a)),
                           static_cast<float>(cy[k] + r * std::sin(a))});
        }
    }
    return pts;
}

static float corner_radius(float w, float h, float roundness) {
    float r = std::min(roundness, std::min(w, h) / 2);
    return r > 0.0f ? r : 0.0f;
}

static bool in_rounded(float X, float Y, float x, float y, float w, float h, float r) {
    if (X < x || Y < y || X >= x + w || Y >= y + h) return false;
    float ccx = std::clamp(X, x + r, x + w - r), ccy = std::clamp(Y, y + r, y + h - r);
    float dx = X - ccx, dy = Y - ccy;
    return dx * dx + dy * dy <= r * r;
}

void rounded_rect_fill(float x, float y, float w, float h, float roundness, Rgba c) {
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    float r = corner_radius(w, h, roundness);
    if (gl_target()) {
        auto pts = rounded_path(x, y, w, h, r);
        gl_untextured();
        gl_colour(c);
        glBegin(GL_TRIANGLE_FAN);
        glVertex2f(x + w / 2, y + h / 2);
        for (auto& p : pts) glVertex2f(p.x, p.y);
        glVertex2f(pts[0].x, pts[0].y);
        glEnd();
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    for (int py = std::max(cv.y0, static_cast<int>(y)); py < cv.y1 && py <= y + h; ++py)
        for (int px = std::max(cv.x0, static_cast<int>(x)); px < cv.x1 && px <= x + w; ++px)
            if (in_rounded(px + 0.5f, py + 0.5f, x, y, w, h, r))
                cpu_blend(cv, px, py, c.r, c.g, c.b, c.a);
}

void rounded_rect_outline(float x, float y, float w, float h, float roundness, Rgba c, float lw) {
    if (!(w > 0.0f) || !(h > 0.0f) || !(lw > 0.0f)) return;
    if (w <= 2 * lw || h <= 2 * lw) {
        rounded_rect_fill(x, y, w, h, roundness, c);
        return;
    }
    float r = corner_radius(w, h, roundness);
    float ri = std::max(r - lw, 0.0f);
    if (gl_target()) {
        auto outer = rounded_path(x, y, w, h, r);
        auto inner = rounded_path(x + lw, y + lw, w - 2 * lw, h - 2 * lw, ri);
        gl_untextured();
        gl_colour(c);
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = 0; i <= outer.size(); ++i) {
            size_t k = i % outer.size();
            glVertex2f(outer[k].x, outer[k].y);
            glVertex2f(inner[k].x, inner[k].y);
        }
        glEnd();
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    for (int py = std::max(cv.y0, static_cast<int>(y)); py < cv.y1 && py <= y + h; ++py)
        for (int px = std::max(cv.x0, static_cast<int>(x)); px < cv.x1 && px <= x + w; ++px) {
            float X = px + 0.5f, Y = py + 0.5f;
            if (in_rounded(X, Y, x, y, w, h, r) &&
                !in_rounded(X, Y, x + lw, y + lw, w - 2 * lw, h - 2 * lw, ri))
                cpu_blend(cv, px, py, c.r, c.g, c.b, c.a);
        }
}

// Pixels of a disk of radius r around (cx, cy), each given its distance from the centre.
template <typename F> static void cpu_disk(const Canvas& cv, float cx, float cy, float r, F f) {
    int y0 = std::max(cv.y0, static_cast<int>(std::floor(cy - r)));
    int y1 = std::min(cv.y1, static_cast<int>(std::ceil(cy + r)) + 1);
    int x0 = std::max(cv.x0, static_cast<int>(std::floor(cx - r)));
    int x1 = std::min(cv.x1, static_cast<int>(std::ceil(cx + r)) + 1);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < r) f(px, py, d);
        }
}

static void rim(float cx, float cy, float r, int i, float& x, float& y) {
    double a = 2 * M_PI * i / CIRCLE_SEGMENTS;
    x = static_cast<float>(cx + r * std::cos(a));
    y = static_cast<float>(cy + r * std::sin(a));
}

void disk_gradient(float cx, float cy, float r, Rgba centre, Rgba edge) {
    if (!(r > 0.0f)) return;
    if (gl_target()) {
        gl_untextured();
        glBegin(GL_TRIANGLE_FAN);
        gl_colour(centre);
        glVertex2f(cx, cy);
        gl_colour(edge);
        for (int i = 0; i <= CIRCLE_SEGMENTS; ++i) {
            float x, y;
            rim(cx, cy, r, i, x, y);
            glVertex2f(x, y);
        }
        glEnd();
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    cpu_disk(cv, cx, cy, r, [&](int px, int py, float d) {
        Rgba k = lerp(centre, edge, d / r);
        cpu_blend(cv, px, py, k.r, k.g, k.b, k.a);
    });
}

void circle_fill(float cx, float cy, float r, Rgba c) {
    disk_gradient(cx, cy, r, c, c);
}

void ring(float cx, float cy, float inner_r, float outer_r, Rgba c) {
    inner_r = std::max(inner_r, 0.0f);
    if (!(outer_r > inner_r)) return;
    if (gl_target()) {
        gl_untextured();
        gl_colour(c);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= CIRCLE_SEGMENTS; ++i) {
            float x, y;
            rim(cx, cy, outer_r, i, x, y);
            glVertex2f(x, y);
            rim(cx, cy, inner_r, i, x, y);
            glVertex2f(x, y);
        }
        glEnd();
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    cpu_disk(cv, cx, cy, outer_r, [&](int px, int py, float d) {
        if (d >= inner_r) cpu_blend(cv, px, py, c.r, c.g, c.b, c.a);
    });
}

void point(float x, float y, Rgba c) {
    rect_fill(x, y, 2.0f, 2.0f, c);
}

// The pixels of a line from (x0, y0) to (x1, y1) (Bresenham), each with its fraction of the
// way; the end pixel only when `last`. OpenGL's own lines leave their end pixels to the
// implementation (Mesa drops the first pixel of some vertical lines), so both targets draw
// these pixels.
template <typename F> static void line_pixels(int x0, int y0, int x1, int y1, bool last, F f) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int steps = std::max(dx, -dy), n = 0;
    int err = dx + dy;
    for (;;) {
        bool end = x0 == x1 && y0 == y1;
        if (end && !last) break;
        f(x0, y0, steps ? static_cast<float>(n) / steps : 0.0f);
        if (end) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
        ++n;
    }
}

static int pix(float v) {
    return static_cast<int>(std::floor(v));
}

// One segment shaded from a to b, on whichever target is current. Straight ones are quads.
static void segment(const Canvas* cv, int x0, int y0, int x1, int y1, Rgba a, Rgba b, bool last,
                    float width) {
    if (!cv && (x0 == x1 || y0 == y1) && a == b && width == 1.0f) {
        const int lx = std::min(x0, x1), ly = std::min(y0, y1);
        int w = std::abs(x1 - x0) + 1, h = std::abs(y1 - y0) + 1;
        if (!last) { // the end pixel is left out
            if (x0 == x1 && y0 == y1) return;
            if (x0 != x1)
                --w;
            else
                --h;
        }
        const float qx = static_cast<float>(x1 < x0 && !last ? lx + 1 : lx);
        const float qy = static_cast<float>(y1 < y0 && !last ? ly + 1 : ly);
        gl_colour(a);
        glBegin(GL_QUADS);
        gl_quad(qx, qy, static_cast<float>(w), static_cast<float>(h));
        glEnd();
        return;
    }
    if (cv) {
        line_pixels(x0, y0, x1, y1, last, [&](int x, int y, float t) {
            Rgba k = lerp(a, b, t);
            cpu_blend(*cv, x, y, k.r, k.g, k.b, k.a);
        });
        return;
    }
    glPointSize(width);
    glBegin(GL_POINTS);
    line_pixels(x0, y0, x1, y1, last, [&](int x, int y, float t) {
        gl_colour(lerp(a, b, t));
        glVertex2f(x + 0.5f, y + 0.5f);
    });
    glEnd();
    glPointSize(2.0f);
}

void line(float x1, float y1, float x2, float y2, Rgba c) {
    Canvas cv;
    if (gl_target()) {
        gl_untextured();
        segment(nullptr, pix(x1), pix(y1), pix(x2), pix(y2), c, c, true, 1.0f);
    } else if (cpu_canvas(cv)) {
        segment(&cv, pix(x1), pix(y1), pix(x2), pix(y2), c, c, true, 1.0f);
    }
}

void LineStrip::add_to_front(float x, float y) {
    pts_.insert(pts_.begin(), Pt{x, y});
}

void LineStrip::drop_back() {
    if (!pts_.empty()) pts_.pop_back();
}

void LineStrip::draw(Rgba front, Rgba back) const {
    const int n = size();
    if (n < 2) return;
    auto colour_at = [&](int i) { return lerp(front, back, static_cast<float>(i) / (n - 1)); };
    Canvas cv;
    const Canvas* target = nullptr;
    if (gl_target())
        gl_untextured();
    else if (cpu_canvas(cv))
        target = &cv;
    else
        return;
    // Each segment leaves out its end pixel, the next one's start, so no pixel is drawn twice.
    for (int i = 0; i + 1 < n; ++i)
        segment(target, pix(pts_[i].x), pix(pts_[i].y), pix(pts_[i + 1].x), pix(pts_[i + 1].y),
                colour_at(i), colour_at(i + 1), i + 2 == n, width_);
}

} // namespace gfx
