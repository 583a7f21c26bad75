#!/usr/bin/env python3
"""Draws the editor's embedded images and writes them as XPM 3 sources.

  src/gui/resources/VImagesNav.cpp   the eight 16 x 16 arrow buttons (normal and "on"), 39 colours, 1 char/pixel
  src/gui/resources/VImagesLogo.cpp  the 364 x 34 title image, 305 colours, 2 chars/pixel

Usage: assets/images/make-images.py [--preview DIR]
With --preview, PNG previews of every image (1:1 and enlarged, the arrows also on a mock-up of the
navigation pad) are written to DIR.

Needs python3, ImageMagick's convert (/usr/bin/convert renders the text) and the Lato fonts (Debian package
fonts-lato). Only needed to change the pictures: the build compiles the committed sources. The output is
deterministic, so running the script twice gives the same files.

Shapes are drawn from signed distance fields (anti-aliased by coverage); text is rendered supersampled by
ImageMagick and box-filtered down. Each image is then quantised to its exact colour count with a median cut
refined by k-means, keeping the colours it sits on (black under the arrows, #4D5154 under the logo) exact.
"""

import argparse
import math
import os
import subprocess
import sys

CONVERT = "/usr/bin/convert"  # the real ImageMagick; a `convert` earlier on PATH may be something else
FONT_DIR = "/usr/share/fonts/truetype/lato"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT_DIR = os.path.join(ROOT, "src", "gui", "resources")

# Printable XPM key characters; no '"', '\\' or '?' (trigraphs), so rows are plain C string literals.
KEYS = " .XoO+@#$%&*=-;:>,<1234567890qwertyuipasdfghjklzxcvbnmMNBVCZASDFGHJKLPIUYTREWQ!~^/()_`'][{}|"

PANEL_GREY = (77, 81, 84)    # colour 24 of the colour table: the panel and the logo's background
BUTTON_BLACK = (0, 0, 0)     # colour 20: the navigation pad under the arrow buttons
PAD_GREY = (44, 44, 44)      # colour 26: the navigation control's own background (preview mock-up only)
ORANGE = (255, 128, 0)       # colour 2: the panel's accent (active buttons, tooltip headings)


# ---------------------------------------------------------------------------------------------- small maths

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def sd_polygon(px, py, pts):
    """Signed distance from (px, py) to a simple polygon (negative inside)."""
    d = float("inf")
    s = 1.0
    n = len(pts)
    j = n - 1
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[j]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
        qx, qy = wx - ex * t, wy - ey * t
        d = min(d, qx * qx + qy * qy)
        c1 = py >= ay
        c2 = py < by
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


def sd_round_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def coverage(d):
    """Area coverage of a pixel whose centre lies at signed distance d from an edge (box filter)."""
    return clamp(0.5 - d)


# -------------------------------------------------------------------------------------------------- images

class Image:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [[tuple(float(c) for c in colour) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0:
            return
        self.px[y][x] = mix(self.px[y][x], colour, min(alpha, 1.0))

    def rgb8(self):
        return [[tuple(int(round(clamp(c, 0.0, 255.0))) for c in p) for p in row] for row in self.px]


def magick(args):
    return subprocess.run([CONVERT] + args, stdout=subprocess.PIPE, check=True).stdout


def text_mask(text, font, size, scale, kerning=0.0, shift=0):
    """Renders text white on black at `scale` times the size; returns (mask, width, height, baseline) at 1x.

    The mask is cropped to the ink; `baseline` is the baseline's row in it and the values are coverages 0..1
    after box filtering the supersampled rendering. `shift` moves the text right by that many supersampled
    pixels."""
    big = size * scale
    cw, ch = int(big * (len(text) + 2)), int(big * 2)
    base = int(big * 1.4)
    base -= base % scale
    raw = magick(["-size", "%dx%d" % (cw, ch), "xc:black", "-font", os.path.join(FONT_DIR, font),
                  "-pointsize", str(big), "-kerning", str(kerning * scale), "-fill", "white",
                  "-annotate", "+%d+%d" % (scale * 2 + shift, base), text, "-depth", "8", "gray:-"])
    W, H = cw // scale, ch // scale
    mask = [[0.0] * W for _ in range(H)]
    for y in range(H):
        for sy in range(scale):
            row = raw[(y * scale + sy) * cw:(y * scale + sy + 1) * cw]
            acc = mask[y]
            for x in range(W):
                acc[x] += sum(row[x * scale:(x + 1) * scale])
    norm = 255.0 * scale * scale
    mask = [[v / norm for v in row] for row in mask]
    rows = [y for y in range(H) if max(mask[y]) > 0.004]
    cols = [x for x in range(W) if any(mask[y][x] > 0.004 for y in rows)]
    y0, y1, x0, x1 = rows[0], rows[-1] + 1, cols[0], cols[-1] + 1
    return [r[x0:x1] for r in mask[y0:y1]], x1 - x0, y1 - y0, base // scale - y0


def sharpness(mask):
    return sum(v * v for row in mask for v in row) / max(1e-9, sum(v for row in mask for v in row))


def spaced_capitals(text, font, size, scale, tracking, word_space):
    """Small capitals set letter by letter: each letter at the sub-pixel phase that puts its stems most nearly
    on whole pixels, the gaps between inks `tracking` pixels wide. Returns (mask, width, height, baseline)."""
    letters, x = [], 0
    for ch in text:
        if ch == " ":
            x += word_space - tracking
            continue
        best = max((text_mask(ch, font, size, scale, shift=k) for k in range(scale)),
                   key=lambda m: sharpness(m[0]))
        letters.append((x, best))
        x += best[1] + tracking
    width = x - tracking
    above = max(m[3] for _, m in letters)
    below = max(m[2] - m[3] for _, m in letters)
    mask = [[0.0] * width for _ in range(above + below)]
    for lx, (m, w, h, b) in letters:
        for y in range(h):
            for xx in range(w):
                mask[above - b + y][lx + xx] = max(mask[above - b + y][lx + xx], m[y][xx])
    return mask, width, above + below, above


def paint_mask(img, mask, ox, oy, colour_at):
    for y, row in enumerate(mask):
        for x, a in enumerate(row):
            if a > 0.0 and 0 <= ox + x < img.w and 0 <= oy + y < img.h:
                img.blend(ox + x, oy + y, colour_at(ox + x, oy + y), a)


# ----------------------------------------------------------------------------------------------- quantising

def dist2(a, b):
    dr, dg, db = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db


def median_cut(hist, boxes_wanted):
    boxes = [list(hist)]
    while len(boxes) < boxes_wanted:
        best, best_score, best_axis = None, -1.0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for axis in range(3):
                vals = [c[axis] for c in box]
                score = (max(vals) - min(vals)) * math.sqrt(sum(hist[c] for c in box))
                if score > best_score:
                    best, best_score, best_axis = i, score, axis
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda c: (c[best_axis], c))
        total = sum(hist[c] for c in box)
        run, cut = 0, 1
        for k, c in enumerate(box[:-1]):
            run += hist[c]
            cut = k + 1
            if run * 2 >= total:
                break
        boxes += [box[:cut], box[cut:]]
    return boxes


def quantise(pixels, n, fixed):
    """Maps the pixels onto exactly n distinct colours, every one of them used; `fixed` colours stay exact."""
    hist = {}
    for row in pixels:
        for p in row:
            hist[p] = hist.get(p, 0) + 1
    for f in fixed:
        if f not in hist:
            sys.exit("a fixed colour %s is not in the image" % (f,))
    if len(hist) < n:
        sys.exit("only %d distinct colours drawn, %d wanted" % (len(hist), n))
    free = {c: k for c, k in hist.items() if c not in fixed}
    centres = list(fixed)
    for box in median_cut(free, n - len(fixed)):
        w = sum(free[c] for c in box)
        centres.append(tuple(int(round(sum(c[i] * free[c] for c in box) / w)) for i in range(3)))
    colours = list(free)
    for _ in range(12):  # k-means over the free colours; fixed centres never move
        groups = [[] for _ in centres]
        for c in colours:
            groups[min(range(len(centres)), key=lambda k: dist2(c, centres[k]))].append(c)
        moved = list(fixed)
        for k in range(len(fixed), len(centres)):
            g = groups[k]
            if g:
                w = sum(free[c] for c in g)
                moved.append(tuple(int(round(sum(c[i] * free[c] for c in g) / w)) for i in range(3)))
            else:
                moved.append(centres[k])
        if moved == centres:
            break
        centres = moved
    # Rounding can merge centres and a centre can lose all its colours: drop those and promote the worst-fit
    # colours to exact centres until exactly n distinct colours are in use.
    centres = list(dict.fromkeys(centres))
    owner = {c: min(centres, key=lambda k: dist2(c, k)) for c in hist}
    for f in fixed:
        owner[f] = f
    for _ in range(10 * n):
        used = set(owner.values())
        centres = [c for c in centres if c in used]
        if len(centres) == n:
            break
        if len(centres) > n:
            # Merge the closest pair of free centres.
            movable = [c for c in centres if c not in fixed]
            a, b = min(((a, b) for i, a in enumerate(movable) for b in movable[i + 1:]),
                       key=lambda ab: dist2(*ab))
            victim = b if sum(hist.get(c, 0) for c in owner if owner[c] == b) < \
                sum(hist.get(c, 0) for c in owner if owner[c] == a) else a
            keep = a if victim is b else b
            for c in owner:
                if owner[c] == victim:
                    owner[c] = keep
            continue
        worst = max((c for c in hist if c not in centres), key=lambda c: dist2(c, owner[c]) * hist[c])
        centres.append(worst)
        for c in hist:
            if c not in fixed and dist2(c, worst) < dist2(c, owner[c]):
                owner[c] = worst
    else:
        sys.exit("quantising did not reach %d colours" % n)
    return [[owner[p] for p in row] for row in pixels], centres


# -------------------------------------------------------------------------------------------------- writing

def xpm_lines(pixels, palette, cpp, first):
    """XPM 3 strings: header, colour lines (palette order, `first` gets the blank key), rows."""
    order = [first] + sorted((c for c in palette if c != first), key=lambda c: (-sum(c), c))
    key = {}
    for i, c in enumerate(order):
        k = ""
        for d in range(cpp):
            k += KEYS[(i // (len(KEYS) ** d)) % len(KEYS)]
        key[c] = k
    if len(order) > len(KEYS) ** cpp:
        sys.exit("too many colours for %d characters per pixel" % cpp)
    h, w = len(pixels), len(pixels[0])
    lines = ["%d %d %d %d" % (w, h, len(order), cpp)]
    lines += ["%s c #%02X%02X%02X" % (key[c], c[0], c[1], c[2]) for c in order]
    lines += ["".join(key[p] for p in row) for row in pixels]
    return lines


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_source(path, what, images):
    out = ["// Generated by assets/images/make-images.py; change the drawing there and run it again.",
           "// " + what,
           '#include "gui/resources/VImages.h"', "", "namespace vela::images {", ""]
    for name, lines in images:
        out.append("/* XPM */")
        out.append("const char* const %s[] = {" % name)
        out += ["    %s," % c_string(s) for s in lines]
        out += ["};", ""]
    out.append("}  // namespace vela::images")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_png(path, pixels, zoom=1):
    h, w = len(pixels), len(pixels[0])
    data = bytes(v for row in pixels for p in row for v in p)
    args = ["-size", "%dx%d" % (w, h), "-depth", "8", "rgb:-"]
    if zoom > 1:
        args += ["-filter", "point", "-resize", "%d%%" % (zoom * 100)]
    subprocess.run([CONVERT] + args + ["png:" + path], input=data, check=True)


# --------------------------------------------------------------------------------------------------- arrows

# The up arrow in pixel coordinates (pixel (x, y) covers [x, x+1) x [y, y+1)); the others are rotations of
# it about the centre (8, 8). The outer ring of pixels stays black: the button paints its frame there.
ARROW = [(8.0, 3.3), (13.1, 11.1), (2.9, 11.1)]
ARROW_ROUND = 0.9  # corner radius: a rounded triangle reads as a key cap, not as a spike


def rotated(points, quarter_turns):
    out = []
    for x, y in points:
        for _ in range(quarter_turns):
            x, y = 16.0 - y, x  # 90 degrees clockwise about (8, 8)
        out.append((x, y))
    return out


def shrink(points, r):
    """Moves the edges of a triangle inwards by r (a scaling about its incentre)."""
    a, b, c = points
    la, lb, lc = math.dist(b, c), math.dist(a, c), math.dist(a, b)
    per = la + lb + lc
    ix = (la * a[0] + lb * b[0] + lc * c[0]) / per
    iy = (la * a[1] + lb * b[1] + lc * c[1]) / per
    area = abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
    inradius = area / (per / 2)
    k = (inradius - r) / inradius
    return [(ix + (x - ix) * k, iy + (y - iy) * k) for x, y in points]


def draw_arrow(quarter_turns, on):
    img = Image(16, 16, BUTTON_BLACK)
    core = shrink(rotated(ARROW, quarter_turns), ARROW_ROUND)
    if on:
        top, bottom, rim = (255, 200, 120), (255, 112, 0), (255, 156, 48)
        face_top, face_bottom = (74, 40, 10), (38, 18, 2)
    else:
        top, bottom, rim = (236, 239, 241), (146, 153, 158), (198, 203, 206)
        face_top, face_bottom = (40, 43, 46), (20, 21, 23)
    for y in range(1, 15):
        for x in range(1, 15):
            px, py = x + 0.5, y + 0.5
            # The key face: a rounded square lit from above, inside the frame the button paints on its
            # outer ring of pixels.
            face = sd_round_box(px, py, 8.0, 8.0, 6.4, 6.4, 3.0)
            light = smoothstep(1.5, 14.5, py * 0.8 + px * 0.2)
            img.blend(x, y, mix(face_top, face_bottom, light), coverage(face))
            d = sd_polygon(px, py, core) - ARROW_ROUND
            if on:
                # Pressed: the arrow lights up and throws a soft orange glow on the key face.
                glow = 0.55 * math.exp(-max(d, 0.0) / 1.4) * coverage(face + 0.5)
                img.blend(x, y, (190, 84, 0), glow)
            a = coverage(d)
            if a <= 0.0:
                continue
            # Lit from above whatever the direction; a lighter rim keeps the outline crisp.
            fill = mix(top, bottom, smoothstep(3.5, 12.5, py * 0.85 + px * 0.15))
            fill = mix(fill, rim, 0.35 * smoothstep(-1.4, -0.2, d))
            img.blend(x, y, fill, a)
    return img.rgb8()


def make_arrows():
    names = [("nav_up", 0), ("nav_right", 1), ("nav_down", 2), ("nav_left", 3)]
    out = []
    for name, turns in names:
        for on in (False, True):
            pixels, palette = quantise(draw_arrow(turns, on), 39, [BUTTON_BLACK])
            out.append((name + ("_on" if on else ""), pixels, palette))
    return out


# ----------------------------------------------------------------------------------------------------- logo

LOGO_W, LOGO_H = 364, 34
SCALE = 6  # supersampling of the text


def make_logo():
    img = Image(LOGO_W, LOGO_H, PANEL_GREY)

    # The wordmark, its capitals centred in the height; the Q's tail hangs below.
    mask, mw, mh, base = text_mask("Quillon", "Lato-Bold.ttf", 29, SCALE, kerning=0.4)
    cap = text_mask("H", "Lato-Bold.ttf", 29, SCALE)[2]
    wx, baseline = 42, 27
    wy = baseline - base
    paint_mask(img, mask, wx, wy, lambda x, y: mix((250, 251, 252), (204, 209, 213),
                                                  smoothstep(wy + 1, baseline + 2, y + 0.5)))

    # The mark: a 4 x 4 corner of the routing grid standing on the baseline, as tall as the capitals, with
    # one rising route of connected cells in the accent colour.
    cell, gap = 4, 2
    side = 4 * cell + 3 * gap
    x0, y0 = wx - 11 - side, baseline - side
    if abs(side - cap) > 2:
        sys.exit("the mark no longer matches the capitals (%d vs %d)" % (side, cap))
    lit = {(0, 3), (1, 2), (2, 1), (3, 0)}
    for gy in range(4):
        for gx in range(4):
            cx = x0 + gx * (cell + gap) + cell / 2
            cy = y0 + gy * (cell + gap) + cell / 2
            on = (gx, gy) in lit
            for y in range(int(cy) - 4, int(cy) + 5):
                for x in range(int(cx) - 4, int(cx) + 5):
                    d = sd_round_box(x + 0.5, y + 0.5, cx, cy, cell / 2, cell / 2, 1.0)
                    if on:
                        c = mix((255, 170, 70), ORANGE, smoothstep(cy - 2.0, cy + 2.0, y + 0.5))
                    else:
                        c = (58, 62, 65)
                    img.blend(x, y, c, coverage(d))

    # A hairline separator and the descriptor in spaced small capitals, centred on the capitals.
    sx = wx + mw + 13
    for y in range(baseline - cap - 1, baseline + 2):
        a = 0.8 * smoothstep(baseline - cap - 1.0, baseline - cap + 3.0, y + 0.5) * \
            smoothstep(baseline + 2.0, baseline - 2.0, y + 0.5)
        img.blend(sx, y, (130, 136, 140), a)
    tmask, tw, th, tbase = spaced_capitals("MIDI NOTE ROUTER", "Lato-Semibold.ttf", 11, SCALE, 2, 7)
    tcap = text_mask("H", "Lato-Semibold.ttf", 11, SCALE)[2]
    tx = sx + 13
    tbaseline = int(round(baseline - cap / 2 + tcap / 2))
    paint_mask(img, tmask, tx, tbaseline - tbase, lambda x, y: (186, 192, 196))
    if tx + tw > LOGO_W - 6:
        sys.exit("the logo's text does not fit")

    pixels, palette = quantise(img.rgb8(), 305, [PANEL_GREY])
    return pixels, palette


# ----------------------------------------------------------------------------------------------------- main

def pad_preview(arrows, on_set):
    """The 48 x 48 navigation pad as the control paints it, with the four arrows in place."""
    by = {name: px for name, px, _ in arrows}
    img = Image(48, 48, PAD_GREY)
    for y in range(48):
        for x in range(48):
            # Rounded black cross (corner quarter discs of radius 16 plus the centre), hole in the middle.
            px, py = x + 0.5, y + 0.5
            inside = any(math.hypot(px - cx, py - cy) <= 16 for cx, cy in ((16, 16), (32, 16), (16, 32), (32, 32)))
            if inside:
                img.px[y][x] = BUTTON_BLACK
            if math.hypot(px - 24, py - 24) <= 6:
                img.px[y][x] = PAD_GREY
    for name, (ox, oy) in (("nav_up", (16, 0)), ("nav_left", (0, 16)), ("nav_right", (32, 16)),
                           ("nav_down", (16, 32))):
        src = by[name + ("_on" if name in on_set else "")]
        for y in range(16):
            for x in range(16):
                img.px[oy + y][ox + x] = src[y][x]
    return img.rgb8()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--preview", help="directory for PNG previews")
    args = ap.parse_args()
    for need in [CONVERT] + [os.path.join(FONT_DIR, f) for f in ("Lato-Bold.ttf", "Lato-Semibold.ttf")]:
        if not os.path.exists(need):
            # ImageMagick would quietly fall back to another font; refuse instead.
            sys.exit("missing %s (Debian packages imagemagick and fonts-lato)" % need)

    arrows = make_arrows()
    write_source(os.path.join(OUT_DIR, "VImagesNav.cpp"),
                 "The navigation control's arrow buttons, normal and \"on\": 16 x 16, 39 colours, 1 character per pixel.",
                 [(name, xpm_lines(px, pal, 1, BUTTON_BLACK)) for name, px, pal in arrows])
    logo, logo_palette = make_logo()
    write_source(os.path.join(OUT_DIR, "VImagesLogo.cpp"),
                 "The panel's title image: 364 x 34, 305 colours, 2 characters per pixel.",
                 [("text_logo", xpm_lines(logo, logo_palette, 2, PANEL_GREY))])

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        write_png(os.path.join(args.preview, "text_logo.png"), logo)
        write_png(os.path.join(args.preview, "text_logo-x3.png"), logo, 3)
        for name, px, _ in arrows:
            write_png(os.path.join(args.preview, name + "-x8.png"), px, 8)
        strip = [sum((px[y] + [(44, 44, 44)] * 4 for _, px, _ in arrows), []) for y in range(16)]
        write_png(os.path.join(args.preview, "arrows.png"), strip)
        write_png(os.path.join(args.preview, "arrows-x6.png"), strip, 6)
        for label, on in (("normal", set()), ("up-on", {"nav_up"}), ("right-on", {"nav_right"})):
            pad = pad_preview(arrows, on)
            write_png(os.path.join(args.preview, "pad-%s.png" % label), pad)
            write_png(os.path.join(args.preview, "pad-%s-x6.png" % label), pad, 6)


if __name__ == "__main__":
    main()
