#!/usr/bin/python3
"""Pillow as the independent judge of rotela-logo's logos.

draw DIR: writes the test pictures.
verify PICTURE LOGO SHOWN_PNG PSNR_DB TOLERANCE_DB: checks that Pillow reads LOGO
as a 640x480, 16-colour RLE4 BMP of at most 47,608 bytes whose pixels are those
of SHOWN_PNG, and that its PSNR against PICTURE, fitted to 640x480 by Pillow, is
PSNR_DB within TOLERANCE_DB. Prints what differs and exits 1.
logo LOGO SHOWN_PNG MAGICK_PNG...: the same checks of each LOGO, and that
ImageMagick, which wrote MAGICK_PNG from it, reads the pixels of SHOWN_PNG too.
"""
import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageStat


def draw(folder):
    # Gradients in each channel, with noise over them: like a photograph.
    noise = Image.effect_noise((640, 480), 24)
    red = Image.linear_gradient("L").rotate(90).resize((640, 480))
    green = Image.linear_gradient("L").resize((640, 480))
    blue = ImageChops.add(Image.new("L", (640, 480), 60), red.point(lambda v: v // 2))
    photo = Image.merge("RGB", [ImageChops.add(c, noise, 1, -128) for c in (red, green, blue)])
    photo.save(os.path.join(folder, "photo.png"))
    drawing = Image.new("RGB", (640, 480), (255, 255, 255))
    pen = ImageDraw.Draw(drawing)
    for line in range(12):
        pen.text((20, 20 + line * 36), "Line %d: the quick brown fox jumps over the lazy dog" % line, fill=(0, 0, 128))
    pen.rectangle((400, 300, 600, 460), outline=(200, 0, 0), width=5)
    drawing.save(os.path.join(folder, "drawing.png"))
    flat = Image.new("RGB", (800, 600), (0, 0, 128))
    pen = ImageDraw.Draw(flat)
    pen.ellipse((200, 100, 600, 500), fill=(255, 255, 0))
    pen.rectangle((0, 500, 800, 600), fill=(0, 128, 0))
    flat.save(os.path.join(folder, "flat.gif"))
    tiny = Image.new("RGB", (6, 4), (10, 200, 30))
    tiny.putpixel((1, 1), (250, 20, 20))
    tiny.save(os.path.join(folder, "tiny.bmp"))
    wide = Image.new("RGB", (2000, 90))
    pen = ImageDraw.Draw(wide)
    for x in range(0, 2000, 50):
        pen.rectangle((x, 0, x + 24, 90), fill=(255, x % 256, 0))
    wide.save(os.path.join(folder, "wide.jpg"), quality=95)


def fitted(picture):
    w, h = picture.size
    if (w, h) == (640, 480):
        return picture
    if w <= 160 and h <= 120:
        # Icons and pixel art: whole blocks, centred.
        scale = min(640 // w, 480 // h)
        out = Image.new("RGB", (640, 480))
        out.paste(picture.resize((w * scale, h * scale), Image.NEAREST), ((640 - w * scale) // 2, (480 - h * scale) // 2))
        return out
    scale = min(640 / w, 480 / h)
    sw, sh = min(640, max(1, int(math.floor(w * scale + 0.5)))), min(480, max(1, int(math.floor(h * scale + 0.5))))
    out = Image.new("RGB", (640, 480))
    out.paste(picture.resize((sw, sh), Image.BICUBIC), ((640 - sw) // 2, (480 - sh) // 2))
    return out


def logo_faults(logo_path, shown_path):
    """What keeps LOGO from being a good logo whose pixels Pillow reads as SHOWN_PNG."""
    faults = []
    data = open(logo_path, "rb").read()
    if len(data) > 47608:
        faults.append("%d bytes" % len(data))
    width, height, planes, bits, compression, _, _, _, colours = struct.unpack_from("<iiHHIIiiI", data, 18)
    if (width, height, bits, compression) != (640, 480, 4, 2):
        faults.append("header says %dx%d, %d bits, compression %d" % (width, height, bits, compression))
    logo = Image.open(logo_path)
    if logo.format != "BMP" or logo.size != (640, 480) or logo.info.get("compression") != 2:
        faults.append("Pillow reads %s %s compression %s" % (logo.format, logo.size, logo.info.get("compression")))
    if logo.mode != "P" or len(logo.getpalette()) // 3 > 16:
        faults.append("Pillow reads mode %s" % logo.mode)
    logo_rgb = logo.convert("RGB")
    shown = Image.open(shown_path).convert("RGB")
    if ImageChops.difference(logo_rgb, shown).getbbox() is not None:
        faults.append("rotela-logo's pixels differ from Pillow's in %s" % (ImageChops.difference(logo_rgb, shown).getbbox(),))
    return faults, logo_rgb


def check_logo(logo_path, shown_path, magick_png):
    """logo LOGO SHOWN_PNG MAGICK_PNG: LOGO is a good logo that Pillow, and
    ImageMagick (which wrote MAGICK_PNG from it), read as SHOWN_PNG."""
    faults, _ = logo_faults(logo_path, shown_path)
    magick = Image.open(magick_png).convert("RGB")
    box = ImageChops.difference(magick, Image.open(shown_path).convert("RGB")).getbbox()
    if magick.size != (640, 480) or box is not None:
        faults.append("ImageMagick's pixels differ from rotela-logo's in %s" % (box,))
    for fault in faults:
        print("%s: %s" % (logo_path, fault))
    return 1 if faults else 0


def verify(picture_path, logo_path, shown_path, psnr_db, tolerance_db):
    faults, logo_rgb = logo_faults(logo_path, shown_path)
    source = fitted(Image.open(picture_path).convert("RGB"))
    squares = sum(ImageStat.Stat(ImageChops.difference(source, logo_rgb)).sum2)
    mse = squares / (640 * 480 * 3)
    measured = 99 if mse == 0 else 10 * math.log10(255 * 255 / mse)
    if abs(measured - psnr_db) > tolerance_db:
        faults.append("reported PSNR %.2f dB, Pillow measures %.2f dB" % (psnr_db, measured))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "draw":
        draw(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "logo":
        triples = sys.argv[2:]
        sys.exit(max(check_logo(*triples[i:i + 3]) for i in range(0, len(triples), 3)))
    sys.exit(verify(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]), float(sys.argv[6])))
