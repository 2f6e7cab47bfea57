"""Makes COUNT photo-like pictures (smooth shapes, gradients and grain) of SIZE x SIZE as PNG."""
import os
import random
import sys
from multiprocessing import Pool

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


def make(job):
    folder, size, i = job
    path = os.path.join(folder, "photo%02d.png" % i)
    if not os.path.exists(path):
        photo(size, i).save(path + ".part", format="PNG", compress_level=6)
        os.rename(path + ".part", path)


def main():
    folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    with Pool() as pool:
        pool.map(make, [(folder, size, i) for i in range(count)])


if __name__ == "__main__":
    main()
