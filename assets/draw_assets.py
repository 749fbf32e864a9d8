#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draw Korvel's bitmap assets.

Regenerate from the repository root with:

    python3 assets/draw_assets.py

Dependencies (Debian packages):
    apt-get install python3-pil python3-numpy fonts-wqy-microhei

Outputs (written next to this script):
    icons/korvel-{16,24,32,48,64,72,96,128}.png  application icon, RGBA
    korvel.ico                                   the same icon, multi-size
    join-button.png                              82x25 "join now" button, RGBA

The output is deterministic: no randomness, no timestamps. The build does not
run this script; the generated images are committed to the repository.
"""

import math
import os
import sys

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # A python3 from pyenv/venv first on PATH usually lacks the Debian
    # packages; fall back to the system interpreter that has them.
    system_python = "/usr/bin/python3"
    if (os.path.exists(system_python)
            and os.path.realpath(sys.executable) != os.path.realpath(system_python)
            and not os.environ.get("KORVEL_ASSETS_REEXEC")):
        os.environ["KORVEL_ASSETS_REEXEC"] = "1"
        os.execv(system_python, [system_python] + sys.argv)
    sys.exit("draw_assets.py needs python3-pil and python3-numpy "
             "(apt-get install python3-pil python3-numpy)")

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_DIR = os.path.join(HERE, "icons")
ICON_SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
ICO_SIZES = (16, 24, 32, 48, 64, 128)
SUPERSAMPLE = 8          # icons are drawn at 8x and reduced

CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
JOIN_TEXT = "\u7acb\u5373\u52a0\u5165"   # 立即加入 ("join now")


# --------------------------------------------------------------------------
# small helpers

def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def lerp(a, b, t):
    """Blend colour arrays/tuples a -> b by t (t broadcast over channels)."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    t = np.asarray(t, dtype=np.float64)
    if t.ndim:
        t = t[..., None]
    return a + (b - a) * t


def over(dst_rgb, dst_a, src_rgb, src_a):
    """Porter-Duff 'over' on straight (non-premultiplied) float colour."""
    out_a = src_a + dst_a * (1.0 - src_a)
    safe = np.where(out_a > 0, out_a, 1.0)[..., None]
    out_rgb = (src_rgb * src_a[..., None]
               + dst_rgb * (dst_a * (1.0 - src_a))[..., None]) / safe
    return out_rgb, out_a


def to_image(rgb, alpha=None):
    rgb8 = np.clip(np.rint(rgb), 0, 255).astype(np.uint8)
    if alpha is None:
        return Image.fromarray(rgb8, "RGB")
    a8 = np.clip(np.rint(alpha * 255.0), 0, 255).astype(np.uint8)
    return Image.fromarray(np.dstack([rgb8, a8]), "RGBA")


# --------------------------------------------------------------------------
# application icon: glossy blue globe inside a tilted ring

GLOBE_R = 0.65            # globe radius, canvas spans [-1, 1]
RING_RC = 0.96            # ring radius along its long axis
RING_K = 0.34             # short/long axis ratio (how much the ring is tilted)
RING_ROT = math.radians(-22.0)   # ring rises towards the right
RING_ELEV = math.asin(RING_K)    # viewer elevation above the ring plane
LIGHT = np.array([-0.45, -0.62, 0.64])
LIGHT = LIGHT / np.linalg.norm(LIGHT)


def ring_distance(x, y):
    """Signed screen distance to the ring's centre line, plus the local
    'depth' coordinate v (v > 0: the half of the ring nearer the viewer)."""
    c, s = math.cos(RING_ROT), math.sin(RING_ROT)
    u = x * c + y * s
    v = -x * s + y * c
    rho = np.sqrt(u * u + (v / RING_K) ** 2)
    rho_safe = np.maximum(rho, 1e-6)
    grad = np.sqrt(u * u + v * v / RING_K ** 4) / rho_safe
    d = (rho - RING_RC) / np.maximum(grad, 1e-6)
    return d, u, v


def draw_icon(size):
    m = size * SUPERSAMPLE
    px = 2.0 / m                      # one master pixel in canvas units
    tpx = 2.0 / size                  # one target pixel in canvas units
    coords = (np.arange(m) + 0.5) * px - 1.0
    x, y = np.meshgrid(coords, coords)

    # Stroke widths are chosen in target pixels so small icons stay legible.
    ring_w = max(0.105, 2.1 * tpx)
    outline_w = max(0.018, 0.55 * tpx)
    grid_alpha = {16: 0.0, 24: 0.10, 32: 0.16}.get(size, 0.22)
    grid_w = max(0.012, 0.75 * tpx)
    grid_step = 30 if size >= 48 else 45

    rgb = np.zeros((m, m, 3))
    alpha = np.zeros((m, m))

    # ---- ring geometry -------------------------------------------------
    d, u, v = ring_distance(x, y)
    ring_cov = smoothstep(ring_w / 2 + px, ring_w / 2 - px, np.abs(d))
    across = np.clip(d / (ring_w / 2), -1.0, 1.0)        # -1 inner .. 1 outer
    # tube-like shading across the band, lit from above
    tube = np.sqrt(np.clip(1.0 - across ** 2, 0.0, 1.0))
    ring_hi = np.array([246.0, 251.0, 255.0])
    ring_lo = np.array([132.0, 172.0, 214.0])
    ring_edge = np.array([52.0, 98.0, 160.0])
    ring_rgb = lerp(ring_lo, ring_hi, 0.25 + 0.75 * tube ** 1.5)
    edge_t = smoothstep(ring_w / 2 - outline_w - px, ring_w / 2 - outline_w + px,
                        np.abs(d))
    ring_rgb = lerp(ring_rgb, ring_edge, edge_t)
    # far half in the globe's shade, near half bright
    depth = np.clip(v / (RING_RC * RING_K), -1.0, 1.0)
    ring_rgb = ring_rgb * (0.80 + 0.20 * smoothstep(-0.6, 0.6, depth))[..., None]
    front = v > 0

    # back half of the ring
    back_a = ring_cov * (~front)
    rgb, alpha = over(rgb, alpha, ring_rgb, back_a)

    # ---- globe -----------------------------------------------------------
    r = np.sqrt(x * x + y * y)
    globe_cov = smoothstep(GLOBE_R + px, GLOBE_R - px, r)
    nx = x / GLOBE_R
    ny = y / GLOBE_R
    nz = np.sqrt(np.clip(1.0 - nx * nx - ny * ny, 0.0, 1.0))
    # screen y grows downwards; the light vector uses the same convention
    diff = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0.0, 1.0)

    deep = np.array([6.0, 38.0, 118.0])
    mid = np.array([22.0, 104.0, 208.0])
    light = np.array([88.0, 182.0, 250.0])
    t = diff ** 0.9
    globe_rgb = np.where((t < 0.55)[..., None],
                         lerp(deep, mid, t / 0.55),
                         lerp(mid, light, (t - 0.55) / 0.45))

    # latitude / longitude lines on a globe whose equator lies in the ring
    if grid_alpha > 0:
        c, s = math.cos(RING_ROT), math.sin(RING_ROT)
        lu = nx * c + ny * s
        lv = -nx * s + ny * c
        ce, se = math.cos(RING_ELEV), math.sin(RING_ELEV)
        gy = -lv * ce + nz * se
        gz = lv * se + nz * ce
        gx = lu
        lat = np.degrees(np.arcsin(np.clip(gy, -1.0, 1.0)))
        lon = np.degrees(np.arctan2(gx, gz)) + 12.0
        step = grid_step
        dlat = np.abs(((lat + step / 2) % step) - step / 2)
        dlat = np.where(np.abs(lat) > 80, 90.0, dlat)           # no pole dot
        dlon = np.abs(((lon + step / 2) % step) - step / 2)
        dlon = dlon * np.cos(np.radians(lat))
        half = math.degrees(grid_w / 2 / GLOBE_R)
        soft = math.degrees(px / GLOBE_R)
        lines = np.maximum(smoothstep(half + soft, half - soft, dlat),
                           smoothstep(half + soft, half - soft, dlon))
        # fade towards the limb where lines bunch up
        lines = lines * smoothstep(0.05, 0.45, nz) * grid_alpha
        globe_rgb = lerp(globe_rgb, np.array([200.0, 235.0, 255.0]), lines)

    # rim light along the lower right limb (reflected light)
    rim = (1.0 - nz) ** 2.5 * np.clip(0.35 + 0.55 * ny + 0.35 * nx, 0.0, 1.0)
    globe_rgb = lerp(globe_rgb, np.array([120.0, 225.0, 255.0]), np.clip(rim * 0.75, 0, 1))

    # shadow of the near half of the ring falling onto the globe
    sd, _, sv = ring_distance(x - 0.045, y - 0.07)
    shadow = smoothstep(ring_w / 2 + 3 * px, ring_w / 2 - 3 * px, np.abs(sd)) * (sv > 0)
    globe_rgb = globe_rgb * (1.0 - 0.30 * shadow)[..., None]

    # bright hot spot where the light reflects
    h = LIGHT + np.array([0.0, 0.0, 1.0])
    h = h / np.linalg.norm(h)
    ndoth = np.clip(nx * h[0] + ny * h[1] + nz * h[2], 0.0, 1.0)
    shine = ndoth ** 60 * 0.85
    globe_rgb = lerp(globe_rgb, np.array([255.0, 255.0, 255.0]), shine)

    # glossy "window" reflection over the upper half
    gcx, gcy = -0.04 * GLOBE_R, -0.47 * GLOBE_R
    grx, gry = 0.74 * GLOBE_R, 0.46 * GLOBE_R
    ge = np.sqrt(((x - gcx) / grx) ** 2 + ((y - gcy) / gry) ** 2)
    gloss_shape = smoothstep(1.0, 1.0 - max(0.06, 2.5 * px / gry), ge)
    gloss_fade = np.clip(1.0 - (y - (gcy - gry)) / (2 * gry), 0.0, 1.0) ** 1.3
    gloss = gloss_shape * (0.08 + 0.55 * gloss_fade)
    globe_rgb = lerp(globe_rgb, np.array([255.0, 255.0, 255.0]), gloss)

    # crisp dark limb so the globe reads on light backgrounds
    limb = smoothstep(GLOBE_R - outline_w - px, GLOBE_R - outline_w + px, r)
    globe_rgb = lerp(globe_rgb, np.array([10.0, 42.0, 110.0]), limb * 0.85)

    rgb, alpha = over(rgb, alpha, globe_rgb, globe_cov)

    # front half of the ring
    front_a = ring_cov * front
    rgb, alpha = over(rgb, alpha, ring_rgb, front_a)

    master = to_image(rgb, alpha)
    # reduce in premultiplied space so transparent edges do not darken
    small = master.convert("RGBa").resize((size, size), Image.LANCZOS).convert("RGBA")
    return small


# --------------------------------------------------------------------------
# "join now" button

BTN_W, BTN_H = 82, 25
BTN_SS = 8
FACE_TOP = np.array([89.0, 198.0, 249.0])
FACE_BOTTOM = np.array([26.0, 152.0, 220.0])
BTN_BORDER = np.array([22.0, 122.0, 192.0])
TEXT_SHADOW = np.array([14.0, 96.0, 160.0])
WHITE = np.array([255.0, 255.0, 255.0])


def rounded_rect_coverage(w, h, inset, radius, ss=BTN_SS):
    """Per-pixel coverage of a rounded rectangle, by supersampling."""
    sx = (np.arange(w * ss) + 0.5) / ss
    sy = (np.arange(h * ss) + 0.5) / ss
    X, Y = np.meshgrid(sx, sy)
    x0, y0, x1, y1 = inset, inset, w - inset, h - inset
    cx = np.clip(X, x0 + radius, x1 - radius)
    cy = np.clip(Y, y0 + radius, y1 - radius)
    inside = ((X >= x0) & (X <= x1) & (Y >= y0) & (Y <= y1)
              & ((X - cx) ** 2 + (Y - cy) ** 2 <= radius ** 2))
    return inside.reshape(h, ss, w, ss).mean(axis=(1, 3))


def people_mask(left, ss=BTN_SS):
    """Coverage of the two-people glyph (front person and back person)."""
    w, h = BTN_W * ss, BTN_H * ss

    def person(cx, head_cy, head_r, body_top, body_bottom, body_hw):
        im = Image.new("L", (w, h), 0)
        dr = ImageDraw.Draw(im)
        S = lambda val: int(round(val * ss))
        dr.ellipse([S(cx - head_r), S(head_cy - head_r),
                    S(cx + head_r), S(head_cy + head_r)], fill=255)
        # shoulders: upper half of an ellipse, cut flat at the bottom
        body_h = body_bottom - body_top
        dr.chord([S(cx - body_hw), S(body_top), S(cx + body_hw),
                  S(body_top + 2 * body_h)], 180, 360, fill=255)
        return np.asarray(im, dtype=np.float64) / 255.0

    fx = left + 5.0
    front = person(fx, 8.7, 2.7, 12.3, 18.0, 5.0)
    back = person(fx + 5.6, 7.1, 2.3, 10.6, 16.0, 4.0)
    # keep a one-pixel gap between the two figures
    gap = Image.fromarray((front * 255).astype(np.uint8), "L")
    gap = gap.filter(ImageFilter.MaxFilter(2 * ss - 1))
    gap = np.asarray(gap, dtype=np.float64) / 255.0
    back = back * (1.0 - gap)

    def reduce(a):
        return a.reshape(BTN_H, ss, BTN_W, ss).mean(axis=(1, 3))
    return reduce(front), reduce(back)


def text_mask(font, origin):
    im = Image.new("L", (BTN_W, BTN_H), 0)
    dr = ImageDraw.Draw(im)
    dr.fontmode = "1"          # hinted, unsmoothed: crisp strokes at 12 px
    dr.text(origin, JOIN_TEXT, font=font, fill=255)
    return np.asarray(im, dtype=np.float64) / 255.0


def shift(a, dx, dy):
    out = np.zeros_like(a)
    h, w = a.shape
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        a[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def draw_join_button():
    if not os.path.exists(CJK_FONT):
        sys.exit("missing %s (apt-get install fonts-wqy-microhei)" % CJK_FONT)
    font = ImageFont.truetype(CJK_FONT, 12, index=0)

    outer = rounded_rect_coverage(BTN_W, BTN_H, 0.0, 3.5)
    inner = rounded_rect_coverage(BTN_W, BTN_H, 1.0, 2.5)
    core = rounded_rect_coverage(BTN_W, BTN_H, 2.0, 1.5)

    # glossy vertical ramp: a light upper half, a brighter step at the middle
    t = (np.arange(BTN_H) + 0.5 - 1.0) / (BTN_H - 2.0)
    t = np.clip(t, 0.0, 1.0)
    f = np.where(t < 0.5, 0.36 * t / 0.5, 0.56 + 0.44 * (t - 0.5) / 0.5)
    face_col = lerp(FACE_TOP, FACE_BOTTOM, f)                 # (H, 3)
    face = np.broadcast_to(face_col[:, None, :], (BTN_H, BTN_W, 3))
    # lighter one-pixel inner edge, brightest along the top
    edge_col = lerp(face_col, WHITE, np.linspace(0.55, 0.22, BTN_H))
    edge = np.broadcast_to(edge_col[:, None, :], (BTN_H, BTN_W, 3))

    # The rounding is left to the alpha channel (the outer coverage), so that
    # whatever face colour the desktop has shows through the corners.
    img = np.broadcast_to(BTN_BORDER, (BTN_H, BTN_W, 3)).copy()
    img = lerp(img, edge, inner)
    img = lerp(img, face, core)

    # layout: the glyph and the words centred as a group
    bbox = font.getbbox(JOIN_TEXT)
    text_w = bbox[2] - bbox[0]
    icon_w = 14
    gap = 4
    left = int(round((BTN_W - (icon_w + gap + text_w)) / 2.0))
    ink_top, ink_bottom = bbox[1], bbox[3]
    ty = int(math.floor((BTN_H - (ink_bottom - ink_top)) / 2.0)) - ink_top
    tx = left + icon_w + gap - bbox[0]
    words = text_mask(font, (tx, ty))

    front, back = people_mask(left)
    glyph = np.maximum(front, back * 0.85)

    # a faint darker-blue shadow down and to the right, then the white ink;
    # a stronger one would underline every horizontal stroke
    ink = np.maximum(words, glyph)
    shadow = np.clip(shift(ink, 1, 1) * 0.22, 0, 1) * (1 - ink)
    img = lerp(img, TEXT_SHADOW, shadow * core)
    img = lerp(img, WHITE, front * core)
    img = lerp(img, np.array([228.0, 244.0, 255.0]), back * 0.92 * core)
    img = lerp(img, WHITE, words * core)

    out = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    alpha = np.clip(np.rint(outer * 255.0), 0, 255).astype(np.uint8)
    # (0,0,0) is reserved: the program keys transparency off the top-left
    # pixel, so only the two top corners carry it, opaque.
    black = np.all(out == 0, axis=2)
    out[black] = (1, 1, 1)
    for x in (0, BTN_W - 1):
        out[0, x] = (0, 0, 0)
        alpha[0, x] = 255
    return Image.fromarray(np.dstack([out, alpha]), "RGBA")


# --------------------------------------------------------------------------

def save_png(im, path):
    # no text chunks or timestamps: identical bytes on every run
    im.save(path, "PNG", optimize=True)


def main():
    os.makedirs(ICON_DIR, exist_ok=True)
    icons = {}
    for size in ICON_SIZES:
        icons[size] = draw_icon(size)
        save_png(icons[size], os.path.join(ICON_DIR, "korvel-%d.png" % size))

    largest = icons[max(ICO_SIZES)]
    largest.save(os.path.join(HERE, "korvel.ico"), format="ICO",
                 sizes=[(s, s) for s in ICO_SIZES],
                 append_images=[icons[s] for s in ICO_SIZES if s != max(ICO_SIZES)])

    save_png(draw_join_button(), os.path.join(HERE, "join-button.png"))
    print("wrote %s, korvel.ico and join-button.png"
          % ", ".join("icons/korvel-%d.png" % s for s in ICON_SIZES))


if __name__ == "__main__":
    main()
