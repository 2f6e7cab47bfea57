"""Makes COUNT photo-like pictures (smooth shapes, gradients and grain) of SIZE x SIZE as PNG."""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter


def photo(size, seed):
    rnd = random.Random(seed)
    small = Image.new("RGB", (size // 8, size // 8))
    draw = ImageDraw.Draw(small)
    for _ in range(40):
        x, y = rnd.randrange(size // 8), rnd.randrange(size // 8)
        r = rnd.randrange(8, size // 16)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rnd.randrange(256) for _ in range(3)))
    base = small.filter(ImageFilter.GaussianBlur(6)).resize((size, size), Image.BICUBIC)
    grain = Image.effect_noise((size, size), 24).convert("RGB")
    return Image.blend(base, grain, 0.12)


def main():
    folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        path = os.path.join(folder, "photo%02d.png" % i)
        if not os.path.exists(path):
            photo(size, i).save(path, compress_level=6)


if __name__ == "__main__":
    main()
